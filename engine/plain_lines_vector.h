#pragma once
// The part of finding plain stretches that the SSE2 and AVX2 versions share. Everything here has
// internal linkage, because each version is compiled with its own instruction set.

#include "line_rules.h"
#include "plain_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kirlet::detail {
namespace {

// The masks of one vector: its carriage returns, and those of them that end a line which is not
// plain for want of a line feed after or because of a space before. Bits past end are cleared.
struct VectorMasks {
    std::uint32_t returns;
    std::uint32_t bad;
};

// What both vector widths do with the masks of the vector at p. Answers false when the stretch ends.
template <unsigned Width, typename CountFn>
[[gnu::always_inline]] inline bool TakeVector(const std::uint8_t* p, VectorMasks masks, const std::uint8_t*& lineStart,
                       std::uint64_t& lines, CountFn count) {
    if (masks.bad != 0) {
        // Whole lines before the first bad carriage return still belong to the stretch.
        masks.returns &= (masks.bad & (~masks.bad + 1)) - 1;
        if (masks.returns != 0 && p + __builtin_ctz(masks.returns) - lineStart <= std::ptrdiff_t{kMaxLineBytes}) {
            lines += count(masks.returns);
            lineStart = p + (31 - __builtin_clz(masks.returns)) + 2;
        }
        return false;
    }
    if (masks.returns == 0) {
        return p + Width - lineStart <= std::ptrdiff_t{kMaxLineBytes};
    }
    // Lines after the first that ends here are shorter than a vector.
    if (p + __builtin_ctz(masks.returns) - lineStart > std::ptrdiff_t{kMaxLineBytes}) {
        return false;
    }
    lines += count(masks.returns);
    lineStart = p + (31 - __builtin_clz(masks.returns)) + 2;
    return true;
}

template <unsigned Width, typename MasksFn, typename CountFn>
[[gnu::always_inline]] inline PlainStretch FindStretch(const std::uint8_t* begin, const std::uint8_t* end, MasksFn masksAt,
                                CountFn count) {
    const std::uint8_t* const stop = begin + std::min<std::size_t>(kMaxStretch, static_cast<std::size_t>(end - begin));
    const std::uint8_t* lineStart = begin;
    std::uint64_t lines = 0;
    for (const std::uint8_t* p = begin; p < stop; p += Width) {
        VectorMasks masks = masksAt(p);
        if (const auto valid = static_cast<std::size_t>(end - p); valid <= Width) {
            // What follows the piece is not known: a carriage return in its last byte is not plain.
            const std::uint32_t keep = valid < 32 ? (std::uint32_t{1} << valid) - 1 : ~std::uint32_t{0};
            masks.returns &= keep;
            masks.bad = (masks.bad | (masks.returns & (std::uint32_t{1} << (valid - 1)))) & keep;
        }
        if (!TakeVector<Width>(p, masks, lineStart, lines, count)) {
            break;
        }
    }
    return PlainStretch{lineStart, lines};
}

} // namespace
} // namespace kirlet::detail
