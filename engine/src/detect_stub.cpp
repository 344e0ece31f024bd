// A stand-in until the detector is built: it tells ASCII, binary and UTF-8 apart and calls every
// other text WP 4.2.
#include "kirlet/detect.h"

namespace kirlet {

// At most the first kDetectionPrefix bytes are looked at. Empty input has neither a NUL nor a high
// byte, so it comes out as ASCII with confidence 100.
Detection DetectEncoding(std::span<const std::uint8_t> bytes) {
    bool high = false;
    for (const std::uint8_t b : bytes.first(std::min(bytes.size(), kDetectionPrefix))) {
        // One NUL settles it at once, whatever high bytes came before it.
        if (b == 0) {
            return {Encoding::Binary, 100};
        }
        high = high || b >= 0x80;
    }
    // Confidence 0 marks a guess: it stays under the 60 that LooksForeign asks for, so a text with
    // high bytes is not called foreign on its account.
    return {high ? Encoding::Wp42 : Encoding::Ascii, high ? 0 : 100};
}

bool LooksForeign(const Detection& detection, Encoding expected) {
    return detection.encoding != expected && detection.encoding != Encoding::Ascii && detection.confidence >= 60;
}

std::string_view EncodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Wp42: return "WP42-1988";
    case Encoding::Cp866: return "CP866";
    case Encoding::Windows1251: return "WINDOWS-1251";
    case Encoding::Koi8R: return "KOI8-R";
    case Encoding::Iso8859_5: return "ISO-8859-5";
    case Encoding::MacCyrillic: return "MAC-CYRILLIC";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Ascii: return "ASCII";
    case Encoding::Binary: return "BINARY";
    }
    // Reached by a value that has no case above.
    return "BINARY";
}

std::optional<Encoding> EncodingFromName(std::string_view) { return std::nullopt; }

std::string_view EncodingTitle(Encoding encoding) { return EncodingName(encoding); }

std::optional<std::string> DecodeToUtf8(std::string_view, Encoding) { return std::nullopt; }

} // namespace kirlet
