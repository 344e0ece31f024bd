/*
 * Turns the model's text into another output form in up to two steps, line ends first and encoding
 * second, each skipped when not asked for.
 */
#include "model_forms.h"

#include <iconv.h>

#include <stdexcept>

namespace kirlet::test {

std::string Windows1251ToUtf8(const std::string& text) {
    iconv_t cd = ::iconv_open("UTF-8", "WINDOWS-1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv cannot convert from Windows-1251");
    }
    // A Windows-1251 character takes at most three bytes in UTF-8, as 0x88 does (E2 82 AC), so the
    // output always fits.
    std::string out(text.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // Checked after the descriptor is closed, so the throw does not leak it.
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed on the model's text");
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::string CrLfToLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR right before an LF is dropped; one at the very end stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string InForm(const std::string& windows1251CrLf, bool utf8, bool lf) {
    const std::string ends = lf ? CrLfToLf(windows1251CrLf) : windows1251CrLf;
    return utf8 ? Windows1251ToUtf8(ends) : ends;
}

} // namespace kirlet::test
