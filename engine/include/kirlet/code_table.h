#pragma once
// The byte translation from the 1988 Cyrillic encoding of WP 4.2 texts to Windows-1251.

#include <array>
#include <cstdint>

namespace kirlet {

using CodeTableArray = std::array<std::uint8_t, 256>;

// Entry c is the Windows-1251 byte that replaces source byte c; 0 means "keep c".
// All zero until BuildCodeTable() runs; read by every conversion afterwards.
extern CodeTableArray CodeTable;

// Fills CodeTable with the 66 letter translations (33 capitals, 33 small letters).
void BuildCodeTable();

// The table BuildCodeTable fills CodeTable with, for code that must not depend on whether it ran.
const CodeTableArray& Wp42Letters();

// Byte 0 is never translated, and an entry of 0 leaves its byte as it is.
constexpr std::uint8_t TranslateByte(const CodeTableArray& table, std::uint8_t c) {
    return (c != 0 && table[c] != 0) ? table[c] : c;
}

} // namespace kirlet
