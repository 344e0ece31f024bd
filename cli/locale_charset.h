#pragma once
// The character set kirlet-recode writes its messages in, and the conversion of its own texts (UTF-8)
// into it.

#include <string>
#include <string_view>

namespace kirlet::cli {

// The character set of the locale set by setlocale(LC_ALL, ""), where it is a real one other than
// UTF-8 ("KOI8-R", "CP1251"); empty for UTF-8 and for the C locale, whose bytes pass as they are. A
// locale that is named but missing from the system counts by the character set in its name.
std::string MessageCharset();

// text, UTF-8, in charset (characters it lacks as their nearest spelling, else '?'); text itself
// when charset is empty or unknown to iconv.
std::string FromUtf8(std::string_view text, const std::string& charset);

} // namespace kirlet::cli
