// Built with AVX2 enabled; called only where the processor has it.
#include "translate_avx2.h"

#include <utility>

namespace kirlet::detail {

void TranslateAvx2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    WithRowCount(t.rowCount(), [&]<std::size_t Rows>() {
        const Avx2Translation<Rows> translate(t);
        for (std::size_t i = 0; i < n; i += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), translate(x));
        }
        return true;
    });
}

} // namespace kirlet::detail
