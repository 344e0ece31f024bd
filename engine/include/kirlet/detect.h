#pragma once
// Telling which encoding a text is in, from its first bytes (or from samples spread over a file): the
// 1988 encoding of WP 4.2 texts, the other Cyrillic encodings an archive of old texts holds, UTF-8,
// ASCII, text that is Russian in none of them, or no text at all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kirlet {

enum class Encoding {
    Wp42,        // the 1988 Cyrillic encoding of WP 4.2 texts, the one Кирлет converts by its table
    Cp866,       // DOS
    Windows1251, // Windows
    Koi8R,
    Iso8859_5,
    MacCyrillic,
    Utf8,
    Ascii,   // no byte above 0x7F: reads the same in all of the above
    Binary,  // NUL bytes, or control bytes that no text has
    Unknown, // text, but no Cyrillic reading of it is Russian: Latin-1 French, Greek, random bytes
};

inline constexpr std::size_t kEncodingCount = 10;

// Whether a text can be read as encoding: ASCII reads as any of them, binary data and Unknown name none.
constexpr bool IsSourceEncoding(Encoding encoding) {
    return encoding != Encoding::Ascii && encoding != Encoding::Binary && encoding != Encoding::Unknown;
}

struct Detection {
    Encoding encoding = Encoding::Ascii;
    int confidence = 0; // 0 to 100: how sure it is of encoding against the likeliest other reading
    // notIn[e] (indexed by the value of Encoding e): how sure it is, 0 to 100, that the text is not in
    // e; 0 for e and for the encodings that read the text just as encoding does.
    std::array<std::uint8_t, kEncodingCount> notIn{};

    int ConfidenceNotIn(Encoding e) const { return notIn[static_cast<std::size_t>(e)]; }
};

// Only this many bytes are looked at, so that deciding costs the same for any size of file.
inline constexpr std::size_t kDetectionPrefix = 64 * 1024;

// The most likely encoding of a text that starts with bytes (only the first kDetectionPrefix count).
// A UTF-8 BOM, well-formed UTF-8 and pure ASCII are told by the bytes; so is binary (NULs, or control
// bytes beyond those of DOS texts: TAB, LF, VT, FF, CR, ESC, the 0x1A end mark; NULs that pad the
// end of a text are not counted). Other texts are weighed by a model of Russian in each 8-bit
// encoding; of encodings that read a text alike the 1988 one is taken first, then CP866,
// Windows-1251, KOI8-R, ISO-8859-5, Mac Cyrillic. When even the likeliest reading is far less Russian
// than Russian ever is (its letters and pairs of letters against the model), the text is Unknown. A
// few bytes, such as a file name, are a guess: one word is right about nine times in ten, two or more
// words nearly always. A caller with a likelier default for them (a DOS disk's CP866) should keep it
// unless the confidence is high (90 or more).
Detection DetectEncoding(std::span<const std::uint8_t> bytes);

// As DetectEncoding, for what fd holds from where it stands. first is what has been read from there
// already (kDetectionPrefix bytes, or all there is). A regular file with more after first is looked at
// in a few windows spread over it, read with pread so that fd stays where it is, so that Russian after
// a long start in English, or a binary tail, is found. Throws IoError naming name when a read fails.
Detection DetectEncodingOf(int fd, std::span<const std::uint8_t> first, const std::string& name);

// Whether a text detected so should be called foreign to expected: it is confidently not in expected
// but in another encoding, one that would read it differently (ASCII reads the same in every 8-bit
// encoding; an Unknown text is in no encoding the detector knows). Tuned so that WP 4.2 texts, even short
// ones or ones in capitals, are practically never called foreign to Wp42, while texts in the others of 80
// characters or more practically always are.
bool LooksForeign(const Detection& detection, Encoding expected);

// "WP42-1988", "CP866", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "MAC-CYRILLIC", "UTF-8", "ASCII",
// "BINARY", "UNKNOWN": the names kirlet-recode prints and takes.
std::string_view EncodingName(Encoding encoding);

// The encoding a user named: the names above in any letter case, and the usual other spellings
// ("wp42", "cp1251", "koi8r", "utf8", "mac", iconv's "cskoi8r" ...); a '-' or '_' does not count
// ("windows1251", "iso_8859-5"). Empty for a name it does not know.
std::optional<Encoding> EncodingFromName(std::string_view name);

// The other names EncodingFromName takes for encoding ("wp42", "1988" for WP42-1988), in small letters.
std::vector<std::string_view> EncodingAliases(Encoding encoding);

// How a message names it to a user: "WP 4.2", "CP866", "Windows-1251", "KOI8-R", "ISO-8859-5",
// "Mac Cyrillic", "UTF-8", "ASCII"; for binary the Russian "двоичные данные" ("binary data"), for
// unknown "неизвестная кодировка" ("unknown encoding").
std::string_view EncodingTitle(Encoding encoding);

// bytes in encoding, as UTF-8; empty when they are not valid text in it, and for Binary and Unknown.
// For Wp42 too (WP 4.2 through the program's own table, Windows-1251 on to UTF-8).
std::optional<std::string> DecodeToUtf8(std::string_view bytes, Encoding encoding);

} // namespace kirlet
