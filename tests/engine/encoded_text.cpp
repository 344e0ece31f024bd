/*
 * Makes the encoded bytes that the detector's tests feed in, starting from UTF-8 literals. Every
 * character conversion goes through one iconv wrapper, which on trouble adds a test failure and
 * returns an empty string, so callers carry on with no text rather than stop. WP 4.2, which iconv
 * is not asked for, is reached by way of CP866 and a byte map built from the program's letter
 * table. Capitals are made in Windows-1251, where a letter is one byte, and then turned back into
 * UTF-8. Nothing is kept between calls.
 */
#include "encoded_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>

#include "kirlet/code_table.h"

namespace kirlet::test {

namespace {

std::string Iconv(std::string_view in, const char* from, const char* to) {
    // iconv_open takes the target first, the reverse of this function's own order.
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert from " << from << " to " << to;
        return {};
    }
    // Room for four bytes out for each byte in, plus a few; the unused end is cut off after the
    // conversion.
    std::string out(in.size() * 4 + 4, '\0');
    char* source = const_cast<char*>(in.data());
    std::size_t sourceLeft = in.size();
    char* target = out.data();
    std::size_t targetLeft = out.size();
    const std::size_t result = ::iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    ::iconv_close(cd);
    // iconv moves source forward as it goes, so on failure it points at the first character that
    // could not be converted, and the message quotes up to 20 bytes from there.
    if (result == static_cast<std::size_t>(-1) || sourceLeft != 0) {
        ADD_FAILURE() << "iconv from " << from << " to " << to
                      << " stopped at: " << std::string_view(source, sourceLeft).substr(0, 20);
        return {};
    }
    out.resize(out.size() - targetLeft);
    return out;
}

const char* IconvName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Cp866:
        return "CP866";
    case Encoding::Windows1251:
        return "WINDOWS-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Iso8859_5:
        return "ISO-8859-5";
    case Encoding::MacCyrillic:
        return "MACCYRILLIC";
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Ascii:
        return "ASCII";
    default:
        // Wp42, Binary and Unknown end here. Encoded deals with Wp42 before it asks for a name and
        // reports the others as a failure.
        return nullptr;
    }
}

// CP866 byte -> WP 4.2 byte for each letter, from the inverse of the program's table; other bytes
// (ASCII, the frame graphics both keep from the IBM PC's code page) stay.
std::array<std::uint8_t, 256> Cp866ToWp42() {
    std::array<std::uint8_t, 256> map{};
    // Starts with each byte standing for itself, so whatever the letter table leaves at 0 passes
    // through unchanged.
    for (unsigned b = 0; b < 256; ++b) {
        map[b] = static_cast<std::uint8_t>(b);
    }
    const CodeTableArray& letters = Wp42Letters();
    for (unsigned source = 0; source < 256; ++source) {
        if (letters[source] != 0) {
            const std::string cp866 =
                Iconv(std::string(1, static_cast<char>(letters[source])), "WINDOWS-1251", "CP866");
            // The table goes from WP 4.2 to Windows-1251, so the letter is turned into CP866 to
            // index the inverse. If two WP 4.2 bytes had the same letter, the higher would win. An
            // empty result from Iconv makes at(0) throw.
            map[static_cast<std::uint8_t>(cp866.at(0))] = static_cast<std::uint8_t>(source);
        }
    }
    return map;
}

} // namespace

std::string Encoded(std::string_view utf8, Encoding encoding) {
    if (encoding == Encoding::Wp42) {
        const std::array<std::uint8_t, 256> toWp42 = Cp866ToWp42();
        std::string text = Iconv(utf8, "UTF-8", "CP866");
        for (char& c : text) {
            c = static_cast<char>(toWp42[static_cast<std::uint8_t>(c)]);
        }
        return text;
    }
    const char* name = IconvName(encoding);
    if (name == nullptr) {
        ADD_FAILURE() << "no text is encoded as " << EncodingName(encoding);
        return {};
    }
    return Iconv(utf8, "UTF-8", name);
}

std::string InCapitals(std::string_view utf8) {
    std::string text = Iconv(utf8, "UTF-8", "WINDOWS-1251");
    for (char& c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        // In Windows-1251 а to я are 0xE0 to 0xFF and the capitals lie 0x20 lower, so 0xE0 becomes
        // 0xC0. Ё is outside that run and needs its own case.
        if (b >= 0xE0) {
            c = static_cast<char>(b - 0x20);
        } else if (b == 0xB8) { // ё
            c = static_cast<char>(0xA8);
        } else if (b >= 'a' && b <= 'z') {
            c = static_cast<char>(b - 0x20);
        }
    }
    return Iconv(text, "WINDOWS-1251", "UTF-8");
}

// Expects bare LFs: a CR already in the text is kept, so "\r\n" with CR LF as the line end would
// come out as "\r\r\n".
std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kirlet::test
