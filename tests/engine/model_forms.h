#pragma once
// What the byte-at-a-time model's Windows-1251 text with CR LF becomes in the other output forms,
// worked out by other means than the program's: UTF-8 through the C library's iconv, LF line ends by
// replacing CR LF (a converted text holds a CR only in its line ends).

#include <string>

namespace kirlet::test {

std::string Windows1251ToUtf8(const std::string& text);
std::string CrLfToLf(const std::string& text);

// The model's text in the form asked for.
std::string InForm(const std::string& windows1251CrLf, bool utf8, bool lf);

} // namespace kirlet::test
