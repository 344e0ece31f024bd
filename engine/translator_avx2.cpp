// Built with AVX2 enabled; called only where the processor has it.
#include "translator.h"

#include <immintrin.h>

#include <array>
#include <utility>

namespace kirlet::detail {

namespace {

// Each byte's delta comes from the table row of its high nibble, looked up by its low nibble. The
// number of rows is fixed per instance so that their vectors stay in registers.
template <std::size_t Rows>
void TranslateRowsAvx2(const Translator::Row* row, bool skipAscii,
                                                       std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    __m256i rowHigh[Rows > 0 ? Rows : 1];
    __m256i rowDelta[Rows > 0 ? Rows : 1];
#pragma GCC unroll 16
    for (std::size_t r = 0; r < Rows; ++r) {
        rowHigh[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(row[r].highNibble));
        rowDelta[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(row[r].delta));
    }
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    for (std::size_t i = 0; i < n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (skipAscii && _mm256_movemask_epi8(x) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
            continue;
        }
        const __m256i low = _mm256_and_si256(x, lowNibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), lowNibble);
        __m256i delta = _mm256_setzero_si256();
#pragma GCC unroll 16
        for (std::size_t r = 0; r < Rows; ++r) {
            const __m256i inRow = _mm256_cmpeq_epi8(high, rowHigh[r]);
            delta = _mm256_or_si256(delta, _mm256_and_si256(inRow, _mm256_shuffle_epi8(rowDelta[r], low)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi8(x, delta));
    }
}

using RowsKernel = void (*)(const Translator::Row*, bool, std::uint8_t*, const std::uint8_t*, std::size_t);

template <std::size_t... Rows>
constexpr std::array<RowsKernel, sizeof...(Rows)> RowsKernels(std::index_sequence<Rows...>) {
    return {&TranslateRowsAvx2<Rows>...};
}

// A table changes at most 16 rows.
constexpr auto kRowsKernels = RowsKernels(std::make_index_sequence<17>());

} // namespace

void TranslateAvx2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    kRowsKernels[t.rowCount()](t.rows(), t.asciiUnchanged(), dst, src, n);
}

} // namespace kirlet::detail
