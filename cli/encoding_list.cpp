#include "encoding_list.h"

#include "kirlet/detect.h"

namespace kirlet::cli {

namespace {

constexpr std::size_t kAliasColumn = 16;

} // namespace

std::string EncodingList() {
    std::string list;
    for (std::size_t value = 0; value < kEncodingCount; ++value) {
        const auto encoding = static_cast<Encoding>(value);
        if (!IsSourceEncoding(encoding)) {
            continue; // read alike by all of them: nothing to convert from
        }
        std::string line(EncodingName(encoding));
        const char* separator = "";
        for (const std::string_view alias : EncodingAliases(encoding)) {
            line.resize(std::max(line.size(), kAliasColumn), ' ');
            line += separator;
            line += alias;
            separator = " ";
        }
        list += line + "\n";
    }
    return list + "auto\n";
}

} // namespace kirlet::cli
