#pragma once
// The bytes that shape a text file, and the rules of the line format.

#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
inline constexpr std::uint8_t kSpace = 0x20;

// Bytes of a line beyond this are not kept.
inline constexpr std::size_t kMaxLineBytes = 255;

// The length of text[0, length) without its trailing spaces.
inline std::size_t TrimmedLength(const std::uint8_t* text, std::size_t length) {
    while (length > 0 && text[length - 1] == kSpace) {
        --length;
    }
    return length;
}

} // namespace kirlet::detail
