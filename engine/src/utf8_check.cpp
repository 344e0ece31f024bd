#include "utf8_check.h"

namespace kirlet::detail {

namespace {

// The range the second byte of a sequence must be in, given its first: where overlong forms,
// surrogates and code points past U+10FFFF are excluded.
struct SecondByte {
    std::uint8_t low;
    std::uint8_t high;
};

constexpr SecondByte SecondByteRange(std::uint8_t lead) {
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F};
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    default:
        return {0x80, 0xBF};
    }
}

constexpr std::size_t SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0; // a continuation byte, or a lead that no well-formed text has
}

} // namespace

Utf8Check CheckUtf8(std::span<const std::uint8_t> bytes) {
    Utf8Check result;
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(lead);
        if (length == 0) {
            result.valid = false;
            return result;
        }
        const SecondByte second = SecondByteRange(lead);
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == size) {
                result.cutEnd = true;
                return result;
            }
            const std::uint8_t b = bytes[i + k];
            const bool fits = k == 1 ? (b >= second.low && b <= second.high) : (b >= 0x80 && b <= 0xBF);
            if (!fits) {
                result.valid = false;
                return result;
            }
        }
        ++result.multibyte;
        i += length;
    }
    return result;
}

} // namespace kirlet::detail
