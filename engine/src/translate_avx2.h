#pragma once
// Translating one 32-byte vector with AVX2; shared by the translator and the plain-stretch converter.
// Include only in files built with AVX2 enabled. Internal linkage, for the same reason.

#include "translator.h"

#include <immintrin.h>

namespace kirlet::detail {
namespace {

// The translator's tables, held in registers for a loop; Rows is the number of non-uniform rows.
template <std::size_t Rows>
struct Avx2Translation {
    explicit Avx2Translation(const Translator& t)
        : uniform(_mm256_load_si256(reinterpret_cast<const __m256i*>(t.uniformDelta()))),
          lowNibble(_mm256_set1_epi8(0x0F)), skipAscii(t.asciiUnchanged()) {
#pragma GCC unroll 16
        for (std::size_t r = 0; r < Rows; ++r) {
            rowHigh[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.rows()[r].highNibble));
            rowDelta[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.rows()[r].delta));
        }
    }

    // Each byte's delta comes from its row: at once for uniform rows, else looked up by its low nibble.
    __m256i operator()(__m256i x) const {
        if (skipAscii && _mm256_movemask_epi8(x) == 0) {
            return x;
        }
        const __m256i low = _mm256_and_si256(x, lowNibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), lowNibble);
        __m256i delta = _mm256_shuffle_epi8(uniform, high);
#pragma GCC unroll 16
        for (std::size_t r = 0; r < Rows; ++r) {
            const __m256i inRow = _mm256_cmpeq_epi8(high, rowHigh[r]);
            delta = _mm256_or_si256(delta, _mm256_and_si256(inRow, _mm256_shuffle_epi8(rowDelta[r], low)));
        }
        return _mm256_add_epi8(x, delta);
    }

    __m256i uniform;
    __m256i lowNibble;
    __m256i rowHigh[Rows > 0 ? Rows : 1];
    __m256i rowDelta[Rows > 0 ? Rows : 1];
    bool skipAscii;
};

// Calls body.template operator()<Rows>() with the translator's row count as a constant.
template <typename Body, std::size_t... Rows>
decltype(auto) WithRowCount(std::size_t rows, Body&& body, std::index_sequence<Rows...>) {
    using Result = decltype(body.template operator()<0>());
    Result result{};
    ((rows == Rows ? (result = body.template operator()<Rows>(), true) : false) || ...);
    return result;
}

template <typename Body>
decltype(auto) WithRowCount(std::size_t rows, Body&& body) {
    return WithRowCount(rows, std::forward<Body>(body), std::make_index_sequence<17>());
}

} // namespace
} // namespace kirlet::detail
