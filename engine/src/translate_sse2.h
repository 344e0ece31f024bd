#pragma once
// Translating one 16-byte vector with SSE2; shared by the translator and the plain-stretch converter.
// Internal linkage, like its AVX2 counterpart.

#include "translator.h"

#include <emmintrin.h>

namespace kirlet::detail {
namespace {

// delta is the sum over the table's runs of (x in run ? run.delta : 0); runs do not overlap.
struct Sse2Translation {
    explicit Sse2Translation(const Translator& t)
        : runs(t.runCount()), broadcast(t.broadcast()), skipAscii(t.asciiUnchanged()) {}

    __m128i operator()(__m128i x) const {
        if (skipAscii && _mm_movemask_epi8(x) == 0) {
            return x;
        }
        __m128i delta = _mm_setzero_si128();
        for (std::size_t r = 0; r < runs; ++r) {
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(broadcast[r].lo));
            const __m128i span = _mm_load_si128(reinterpret_cast<const __m128i*>(broadcast[r].span));
            const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(broadcast[r].delta));
            const __m128i offset = _mm_sub_epi8(x, lo);
            const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
            delta = _mm_add_epi8(delta, _mm_and_si128(inside, add));
        }
        return _mm_add_epi8(x, delta);
    }

    std::size_t runs;
    const Translator::Broadcast* broadcast;
    bool skipAscii;
};

} // namespace
} // namespace kirlet::detail
