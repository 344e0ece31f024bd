/*
 * Converts the run of plain lines at the start of a text and reports where it ends and how many
 * lines it holds. The scalar way finds the end first and then translates just those bytes. The
 * SSE2 way translates and searches in the same pass, so it may have written bytes beyond the
 * stretch it returns. Callers take one of these as a function pointer, chosen by the translator's
 * kernel.
 */
#include "plain_lines.h"

#include "line_rules.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include "plain_lines_vector.h"
#include "translate_sse2.h"
#endif

namespace kirlet::detail {

namespace {

// The stretch grows only when a whole line has passed, so any break leaves it ending after the
// last plain line, or empty at begin. The CR may stand at index 255 of its line, but a 256th byte
// that is not a CR ends the search.
PlainStretch FindPlainStretch(const std::uint8_t* begin, const std::uint8_t* end) {
    PlainStretch stretch{begin, 0};
    const std::uint8_t* const stop = begin + std::min<std::size_t>(kMaxStretch, static_cast<std::size_t>(end - begin));
    const std::uint8_t* lineStart = begin;
    for (const std::uint8_t* p = begin; p < stop; ++p) {
        if (*p != kCarriageReturn) {
            if (static_cast<std::size_t>(p - lineStart) >= kMaxLineBytes) {
                break; // a long line
            }
            continue;
        }
        // The LF is looked for up to end, not stop: a CR in the last byte under the cap still
        // takes its LF, so a stretch can be 4001 bytes. The lineStart test keeps p[-1] from
        // reading before begin.
        const bool plain = p + 1 < end && p[1] == kLineFeed && (p == lineStart || p[-1] != kSpace);
        if (!plain) {
            break;
        }
        lineStart = p + 2;
        stretch = PlainStretch{lineStart, stretch.lines + 1};
        ++p;
    }
    return stretch;
}

} // namespace

PlainStretch ConvertPlainStretchScalar(const Translator& translator, const std::uint8_t* begin,
                                       const std::uint8_t* end, std::uint8_t* out) {
    const PlainStretch stretch = FindPlainStretch(begin, end);
    translator.Copy(out, begin, static_cast<std::size_t>(stretch.end - begin));
    return stretch;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Counts set bits without the POPCNT instruction, which the x86-64 baseline lacks.
unsigned CountBits(std::uint64_t v) {
    // Sums in pairs of bits, then nibbles, then bytes; the multiplication adds all bytes into the
    // top one. For 0xB the steps give 6 (pairs 1 and 2), then 3.
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((v * 0x0101010101010101ULL) >> 56);
}

} // namespace

PlainStretch ConvertPlainStretchSse2(const Translator& translator, const std::uint8_t* begin,
                                     const std::uint8_t* end, std::uint8_t* out) {
    const Sse2Translation translate(translator);
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i space = _mm_set1_epi8(static_cast<char>(kSpace));
    __m128i last = _mm_setzero_si128(); // the vector before, for the byte before each one
    const auto scan = [&](const std::uint8_t* p, std::uint8_t* to) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        // A space in byte 15 of one vector must spoil a CR in byte 0 of the next, so scan has to
        // be called on vectors in ascending order.
        const __m128i previous = _mm_or_si128(_mm_slli_si128(x, 1), _mm_srli_si128(last, 15));
        last = x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), translate(x));
        const __m128i returns = _mm_cmpeq_epi8(x, cr);
        const __m128i bad = _mm_and_si128(
            returns, _mm_or_si128(_mm_cmpeq_epi8(previous, space), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), returns)));
        return VectorMasks{static_cast<std::uint32_t>(_mm_movemask_epi8(returns)),
                           static_cast<std::uint32_t>(_mm_movemask_epi8(bad))};
    };
    return ConvertStretch<16>(begin, end, out, scan, CountBits);
}

#else

PlainStretch ConvertPlainStretchSse2(const Translator& translator, const std::uint8_t* begin,
                                     const std::uint8_t* end, std::uint8_t* out) {
    return ConvertPlainStretchScalar(translator, begin, end, out);
}

#endif

ConvertPlainStretchFn PlainStretchConverterFor(TranslateKernel kernel) {
    switch (kernel) {
    case TranslateKernel::Avx2:
#if KIRLET_HAVE_AVX2
        // CPU support for AVX2 does not by itself promise POPCNT here, so it is asked for
        // separately.
        if (__builtin_cpu_supports("popcnt")) {
            return ConvertPlainStretchAvx2;
        }
#endif
        return ConvertPlainStretchSse2;
    case TranslateKernel::Sse2:
        return ConvertPlainStretchSse2;
    case TranslateKernel::Scalar:
        break;
    }
    return ConvertPlainStretchScalar;
}

} // namespace kirlet::detail
