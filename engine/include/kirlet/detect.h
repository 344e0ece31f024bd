#pragma once
// Telling which encoding a text is in, from its first bytes: the 1988 encoding of WP 4.2 texts, the
// other Cyrillic encodings an archive of old texts holds, UTF-8, ASCII, or no text at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kirlet {

enum class Encoding {
    Wp42,        // the 1988 Cyrillic encoding of WP 4.2 texts, the one Кирлет converts by its table
    Cp866,       // DOS
    Windows1251, // Windows
    Koi8R,
    Iso8859_5,
    MacCyrillic,
    Utf8,
    Ascii,  // no byte above 0x7F: reads the same in all of the above
    Binary, // NUL bytes, or control bytes that no text has
};

struct Detection {
    Encoding encoding = Encoding::Ascii;
    int confidence = 0; // 0 to 100
};

// Only this many first bytes are looked at, so that deciding costs the same for any size of file.
inline constexpr std::size_t kDetectionPrefix = 64 * 1024;

// The most likely encoding of a text that starts with bytes (only the first kDetectionPrefix count).
Detection DetectEncoding(std::span<const std::uint8_t> bytes);

// Whether a text detected so should be called foreign to expected: it is confidently in another
// encoding, one that would read differently (ASCII reads the same in every 8-bit encoding).
bool LooksForeign(const Detection& detection, Encoding expected);

// "WP42-1988", "CP866", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "MAC-CYRILLIC", "UTF-8", "ASCII",
// "BINARY": the names kirlet-recode prints and takes.
std::string_view EncodingName(Encoding encoding);

// The encoding a user named: the names above in any letter case, and the usual other spellings
// ("wp42", "cp1251", "koi8r", "utf8", "mac" ...). Empty for a name it does not know.
std::optional<Encoding> EncodingFromName(std::string_view name);

// How a message names it to a user: "WP 4.2", "CP866", "Windows-1251", "KOI8-R", "ISO-8859-5",
// "Mac Cyrillic", "UTF-8", "ASCII"; for binary the Russian "двоичные данные" ("binary data").
std::string_view EncodingTitle(Encoding encoding);

// bytes in encoding, as UTF-8; empty when they are not valid text in it. For Binary and Wp42 too
// (WP 4.2 through the program's own table, Windows-1251 on to UTF-8).
std::optional<std::string> DecodeToUtf8(std::string_view bytes, Encoding encoding);

} // namespace kirlet
