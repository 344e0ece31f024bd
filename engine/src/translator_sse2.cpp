// The SSE2 kernel of the translator. Each byte x becomes x + delta(x), computed from the original x
// only, so a translated byte is never translated again.
#include "translator.h"

#if defined(__x86_64__) || defined(__i386__)
#include "translate_sse2.h"

namespace kirlet::detail {

void TranslateSse2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    const Sse2Translation translate(t);
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), translate(x));
    }
}

} // namespace kirlet::detail

#else

namespace kirlet::detail {
// Never chosen off x86: Translator falls back to the scalar kernel there.
void TranslateSse2(const Translator&, std::uint8_t*, const std::uint8_t*, std::size_t) {}
} // namespace kirlet::detail

#endif
