#include "reference_recoder.h"

#include "wp42_letters.h"

namespace kirlet::test {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEofMark = '\x1A';
constexpr std::size_t kLineLimit = 255;

std::string_view TextBeforeEofMark(std::string_view input) {
    const std::size_t mark = input.find(kEofMark);
    return mark == std::string_view::npos ? input : input.substr(0, mark);
}

} // namespace

ReferenceResult ReferenceRecode(std::string_view input) {
    const std::string_view text = TextBeforeEofMark(input);
    ReferenceResult result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string line;
        std::size_t lineBytes = 0;
        while (at < text.size() && text[at] != kCr) {
            if (line.size() < kLineLimit) {
                line += text[at];
            }
            ++lineBytes;
            ++at;
        }
        if (at < text.size()) {
            ++at; // the CR
            if (at < text.size() && text[at] == kLf) {
                ++at;
            }
        }
        ++result.lines;
        if (lineBytes > kLineLimit) {
            ++result.cutLines;
            if (result.firstCutLine == 0) {
                result.firstCutLine = result.lines;
            }
            result.cuts.emplace_back(result.lines, lineBytes);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        for (char c : line) {
            result.output += static_cast<char>(ExpectedTranslation(static_cast<std::uint8_t>(c)));
        }
        result.output += "\r\n";
    }
    return result;
}

} // namespace kirlet::test
