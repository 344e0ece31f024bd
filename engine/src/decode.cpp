/*
 * Turns a whole text in a given encoding into UTF-8, or answers nothing when it cannot.
 * DecodeToUtf8 picks the way: ASCII and UTF-8 are checked and copied, Wp42 is first mapped byte by
 * byte to Windows-1251, and that and the remaining encodings go through an iconv descriptor opened
 * for the one call.
 */
#include <algorithm>
#include <iconv.h>

#include "iconv_names.h"
#include "kirlet/code_table.h"
#include "kirlet/detect.h"
#include "utf8_check.h"

namespace kirlet {

namespace {

class Iconv {
public:
    explicit Iconv(const char* from) : cd_(::iconv_open("UTF-8", from)) {}
    ~Iconv() {
        if (ok()) {
            ::iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null; Convert needs this to hold
    // first.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // All of bytes, or nothing when one is not a character of the encoding.
    std::optional<std::string> Convert(std::string_view bytes) {
        // No character of these encodings takes more than three bytes in UTF-8.
        std::string out(bytes.size() * 3, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* to = out.data();
        std::size_t outLeft = out.size();
        // One call is enough because out has room for the longest result. An invalid or cut-off
        // sequence gives -1, and what was converted before it is dropped.
        if (::iconv(cd_, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        // Four input bytes reserve 12; with 7 left over, 5 were written and the string shrinks to
        // 5.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

std::optional<std::string> ThroughIconv(std::string_view bytes, const char* from) {
    Iconv iconv(from);
    if (!iconv.ok()) {
        return std::nullopt;
    }
    return iconv.Convert(bytes);
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<std::string> DecodeToUtf8(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::Binary:
    case Encoding::Unknown:
        return std::nullopt;
    case Encoding::Ascii:
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            return std::nullopt;
        }
        return std::string(bytes);
    case Encoding::Utf8: {
        const detail::Utf8Check check = detail::CheckUtf8(AsBytes(bytes));
        // A text ending inside a character is refused too, as no later piece follows to complete
        // it.
        if (!check.valid || check.cutEnd) {
            return std::nullopt;
        }
        return std::string(bytes);
    }
    case Encoding::Wp42: {
        // What the program writes for the text: its table, then Windows-1251.
        std::string windows(bytes);
        const CodeTableArray& letters = Wp42Letters();
        for (char& c : windows) {
            c = static_cast<char>(TranslateByte(letters, static_cast<std::uint8_t>(c)));
        }
        return ThroughIconv(windows, "WINDOWS-1251");
    }
    default:
        return ThroughIconv(bytes, detail::IconvName(encoding));
    }
}

} // namespace kirlet
