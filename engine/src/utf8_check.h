#pragma once
// Whether bytes are well-formed UTF-8, as RFC 3629 defines it (no overlong forms, no surrogates,
// nothing above U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <span>

namespace kirlet::detail {

struct Utf8Check {
    bool valid = true;         // every sequence well formed (but for cutEnd)
    std::size_t multibyte = 0; // complete sequences of two bytes or more
    bool cutEnd = false;       // the bytes end inside a sequence that was well formed so far
};

Utf8Check CheckUtf8(std::span<const std::uint8_t> bytes);

} // namespace kirlet::detail
