#pragma once
// The letters of the WP 4.2 encoding and where they sit in Windows-1251, written out range by range
// from the encoding's chart so that tests do not lean on the program's own table.

#include <array>
#include <cstdint>

namespace kirlet::test {

struct LetterRange {
    std::uint8_t first;  // first source byte of the range
    std::uint8_t last;   // last source byte of the range, inclusive
    std::uint8_t target; // Windows-1251 byte of `first`; the range maps one to one, in order
};

inline constexpr std::array<LetterRange, 7> kLetterRanges = {{
    {0x80, 0x85, 0xC0}, // А..Е
    {0x86, 0x86, 0xA8}, // Ё
    {0x87, 0xA0, 0xC6}, // Ж..Я
    {0xA1, 0xA6, 0xE0}, // а..е
    {0xA7, 0xA7, 0xB8}, // ё
    {0xA8, 0xA8, 0xE6}, // ж
    {0xE0, 0xF8, 0xE7}, // з..я
}};

// The Windows-1251 byte for source byte c; bytes outside the letter ranges stay as they are.
constexpr std::uint8_t ExpectedTranslation(std::uint8_t c) {
    for (const LetterRange& range : kLetterRanges) {
        if (c >= range.first && c <= range.last) {
            return static_cast<std::uint8_t>(range.target + (c - range.first));
        }
    }
    return c;
}

} // namespace kirlet::test
