// Built with AVX2 and POPCNT enabled; called only where the processor has them.
#include "plain_lines_vector.h"
#include "translate_avx2.h"

namespace kirlet::detail {

PlainStretch ConvertPlainStretchAvx2(const Translator& translator, const std::uint8_t* begin,
                                     const std::uint8_t* end, std::uint8_t* out) {
    return WithRowCount(translator.rowCount(), [&]<std::size_t Rows>() {
        const Avx2Translation<Rows> translate(translator);
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLineFeed));
        const __m256i space = _mm256_set1_epi8(static_cast<char>(kSpace));
        __m256i last = _mm256_setzero_si256(); // the vector before, for the byte before each one
        const auto scan = [&](const std::uint8_t* p, std::uint8_t* to) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            // x moved up by one byte, the top byte of last coming in at the bottom.
            const __m256i previous = _mm256_alignr_epi8(x, _mm256_permute2x128_si256(last, x, 0x21), 15);
            last = x;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), translate(x));
            const __m256i returns = _mm256_cmpeq_epi8(x, cr);
            const __m256i bad = _mm256_and_si256(
                returns, _mm256_or_si256(_mm256_cmpeq_epi8(previous, space),
                                         _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), returns)));
            return VectorMasks{static_cast<std::uint32_t>(_mm256_movemask_epi8(returns)),
                               static_cast<std::uint32_t>(_mm256_movemask_epi8(bad))};
        };
        const auto count = [](std::uint64_t v) { return static_cast<unsigned>(__builtin_popcountll(v)); };
        return ConvertStretch<32>(begin, end, out, scan, count);
    });
}

} // namespace kirlet::detail
