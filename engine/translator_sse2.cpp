// The SSE2 kernel of the translator. Each byte x becomes x + delta(x), computed from the original x
// only, so a translated byte is never translated again.
#include "translator.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

namespace kirlet::detail {

// delta is the sum over the table's runs of (x in run ? run.delta : 0); runs do not overlap.
void TranslateSse2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    const std::size_t runs = t.runCount();
    const Translator::Broadcast* b = t.broadcast();
    const bool skipAscii = t.asciiUnchanged();
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (skipAscii && _mm_movemask_epi8(x) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
            continue;
        }
        __m128i delta = _mm_setzero_si128();
        for (std::size_t r = 0; r < runs; ++r) {
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(b[r].lo));
            const __m128i span = _mm_load_si128(reinterpret_cast<const __m128i*>(b[r].span));
            const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(b[r].delta));
            const __m128i offset = _mm_sub_epi8(x, lo);
            const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
            delta = _mm_add_epi8(delta, _mm_and_si128(inside, add));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(x, delta));
    }
}

} // namespace kirlet::detail

#else

namespace kirlet::detail {
// Never chosen off x86: Translator falls back to the scalar kernel there.
void TranslateSse2(const Translator&, std::uint8_t*, const std::uint8_t*, std::size_t) {}
} // namespace kirlet::detail

#endif
