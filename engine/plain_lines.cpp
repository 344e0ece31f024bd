/*
 * Measures how far a text can be translated in one go, because it holds only whole plain lines up
 * to there. The scalar loop walks byte by byte; the SSE2 version only builds masks of sixteen
 * bytes and leaves the bookkeeping of lines to the shared FindStretch. BestFindPlainStretch
 * chooses by what the processor runs, and on other architectures both names lead to the scalar
 * loop.
 */
#include "plain_lines.h"

#include "line_rules.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include "plain_lines_vector.h"

#include <emmintrin.h>
#endif

namespace kirlet::detail {

PlainStretch FindPlainStretchScalar(const std::uint8_t* begin, const std::uint8_t* end) {
    PlainStretch stretch{begin, 0};
    const std::uint8_t* const stop = begin + std::min<std::size_t>(kMaxStretch, static_cast<std::size_t>(end - begin));
    const std::uint8_t* lineStart = begin;
    for (const std::uint8_t* p = begin; p < stop; ++p) {
        if (*p != kCarriageReturn) {
            // With 255 bytes of the line passed, one more that is no CR makes it too long; a CR in
            // that place still ends a plain line.
            if (static_cast<std::size_t>(p - lineStart) >= kMaxLineBytes) {
                break; // a long line
            }
            continue;
        }
        const bool plain = p + 1 < end && p[1] == kLineFeed && (p == lineStart || p[-1] != kSpace);
        if (!plain) {
            break;
        }
        lineStart = p + 2;
        // The result grows only here, so a break leaves it after the last whole line: "ab", CR,
        // LF, "c", CR gives end at 4 and one line.
        stretch = PlainStretch{lineStart, stretch.lines + 1};
        ++p;
    }
    return stretch;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Counts set bits without the POPCNT instruction, which the x86-64 baseline lacks.
unsigned CountBits(std::uint32_t v) {
    // Adds up bits in pairs, nibbles, then bytes: 1011 becomes 01 10, then 3. The multiplication
    // gathers the four byte counts in the top byte.
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

} // namespace

PlainStretch FindPlainStretchSse2(const std::uint8_t* begin, const std::uint8_t* end) {
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i space = _mm_set1_epi8(static_cast<char>(kSpace));
    __m128i last = _mm_setzero_si128(); // the vector before, for the byte before each one
    const auto masksAt = [&](const std::uint8_t* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        // The gap at the bottom is filled from the vector before, so a CR that opens a vector sees
        // a space that closed the last one. This needs masksAt called on consecutive vectors, in
        // order.
        const __m128i previous = _mm_or_si128(_mm_slli_si128(x, 1), _mm_srli_si128(last, 15));
        last = x;
        const __m128i returns = _mm_cmpeq_epi8(x, cr);
        const __m128i bad = _mm_and_si128(
            returns, _mm_or_si128(_mm_cmpeq_epi8(previous, space), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), returns)));
        return VectorMasks{static_cast<std::uint32_t>(_mm_movemask_epi8(returns)),
                           static_cast<std::uint32_t>(_mm_movemask_epi8(bad))};
    };
    return FindStretch<16>(begin, end, masksAt, CountBits);
}

FindPlainStretchFn BestFindPlainStretch() {
#if KIRLET_HAVE_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
        return FindPlainStretchAvx2;
    }
#endif
    return FindPlainStretchSse2;
}

#else

PlainStretch FindPlainStretchSse2(const std::uint8_t* begin, const std::uint8_t* end) {
    return FindPlainStretchScalar(begin, end);
}
FindPlainStretchFn BestFindPlainStretch() { return FindPlainStretchScalar; }

#endif

} // namespace kirlet::detail
