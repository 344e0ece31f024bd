#pragma once
// The part of converting plain stretches that the SSE2 and AVX2 versions share. Everything here has
// internal linkage, because each version is compiled with its own instruction set.

#include "line_rules.h"
#include "plain_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kirlet::detail {
namespace {

// The masks of one vector: its carriage returns, and those of them that end a line which is not
// plain for want of a line feed after or because of a space before.
struct VectorMasks {
    std::uint32_t returns;
    std::uint32_t bad;
};

// The same for a block of 64 bytes.
struct BlockMasks {
    std::uint64_t returns;
    std::uint64_t bad;
};

inline constexpr std::ptrdiff_t kBlock = 64;

// Takes the lines of the block at p into the stretch. Answers false when the stretch ends here.
template <typename CountFn>
[[gnu::always_inline]] inline bool TakeBlock(const std::uint8_t* p, BlockMasks masks, const std::uint8_t*& lineStart,
                                             std::uint64_t& lines, CountFn count) {
    constexpr std::ptrdiff_t kMaxLine{kMaxLineBytes};
    if (masks.bad != 0) {
        // Whole lines before the first bad carriage return still belong to the stretch.
        masks.returns &= (masks.bad & (~masks.bad + 1)) - 1;
        if (masks.returns != 0 && p + __builtin_ctzll(masks.returns) - lineStart <= kMaxLine) {
            lines += count(masks.returns);
            lineStart = p + (63 - __builtin_clzll(masks.returns)) + 2;
        }
        return false;
    }
    if (masks.returns == 0) {
        return p + kBlock - lineStart <= kMaxLine; // else a long line
    }
    // Lines after the first one that ends here are shorter than a block.
    if (p + __builtin_ctzll(masks.returns) - lineStart > kMaxLine) {
        return false;
    }
    lines += count(masks.returns);
    lineStart = p + (63 - __builtin_clzll(masks.returns)) + 2;
    return true;
}

// scan(p, out) finds the masks of the Width-byte vector at p and stores it translated at out.
template <unsigned Width, typename ScanFn, typename CountFn>
[[gnu::always_inline]] inline PlainStretch ConvertStretch(const std::uint8_t* begin, const std::uint8_t* end,
                                                          std::uint8_t* out, ScanFn scan, CountFn count) {
    const std::uint8_t* const stop = begin + std::min<std::size_t>(kMaxStretch, static_cast<std::size_t>(end - begin));
    const std::uint8_t* lineStart = begin;
    std::uint64_t lines = 0;
    const std::uint8_t* p = begin;
    for (; p < stop; p += kBlock, out += kBlock) {
        BlockMasks masks{0, 0};
#pragma GCC unroll 4
        for (unsigned part = 0; part < kBlock / Width; ++part) {
            const VectorMasks vector = scan(p + part * Width, out + part * Width);
            masks.returns |= std::uint64_t{vector.returns} << (part * Width);
            masks.bad |= std::uint64_t{vector.bad} << (part * Width);
        }
        if (const auto valid = static_cast<std::size_t>(end - p); valid <= kBlock) {
            // What follows the piece is not known: a carriage return in its last byte is not plain.
            const std::uint64_t keep = valid < 64 ? (std::uint64_t{1} << valid) - 1 : ~std::uint64_t{0};
            masks.returns &= keep;
            masks.bad = (masks.bad | (masks.returns & (std::uint64_t{1} << (valid - 1)))) & keep;
        }
        if (!TakeBlock(p, masks, lineStart, lines, count)) {
            return PlainStretch{lineStart, lines};
        }
    }
    // The stretch reached its cap with a CR in the last byte of a block: its LF lies in the block that
    // was never stored. A plain line's LF translates to itself.
    if (lineStart > p) {
        *out = kLineFeed;
    }
    return PlainStretch{lineStart, lines};
}

} // namespace
} // namespace kirlet::detail
