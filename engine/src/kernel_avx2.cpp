// The AVX2 kernel: 32 bytes at a time. Built with AVX2 enabled; chosen only where the processor has it.
#include "kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "line_loop.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace kirlet::detail {

namespace {

// For 8 source bytes laid out as (first byte, second byte) pairs, a shuffle that drops the second
// byte of each one-byte character (bit i of the index: byte i is one byte long), and the length left.
struct Compaction {
    std::array<std::array<std::uint8_t, 16>, 256> shuffle;
    std::array<std::uint8_t, 256> length;
};

constexpr Compaction MakeCompaction() {
    Compaction c{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            c.shuffle[mask][n++] = static_cast<std::uint8_t>(2 * i);
            if ((mask >> i & 1) == 0) {
                c.shuffle[mask][n++] = static_cast<std::uint8_t>(2 * i + 1);
            }
        }
        c.length[mask] = static_cast<std::uint8_t>(n);
        for (; n < 16; ++n) {
            c.shuffle[mask][n] = 0x80;
        }
    }
    return c;
}

alignas(64) constexpr Compaction kCompaction = MakeCompaction();

[[gnu::always_inline]] inline __m256i Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
[[gnu::always_inline]] inline __m256i LoadU(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
[[gnu::always_inline]] inline void StoreU(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
[[gnu::always_inline]] inline __m256i HighNibbles(__m256i x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
}

// Each byte's delta comes from its row: at once for uniform rows, else looked up by its low nibble.
[[gnu::always_inline]] inline void TranslatePair(const Translation& t, __m256i& x0, __m256i& x1) {
    if (t.asciiUnchanged && _mm256_movemask_epi8(_mm256_or_si256(x0, x1)) == 0) {
        return;
    }
    const __m256i lowMask = _mm256_set1_epi8(0x0F);
    const __m256i uniform = Load(t.uniformDelta);
    const __m256i low0 = _mm256_and_si256(x0, lowMask);
    const __m256i low1 = _mm256_and_si256(x1, lowMask);
    const __m256i high0 = HighNibbles(x0);
    const __m256i high1 = HighNibbles(x1);
    __m256i delta0 = _mm256_shuffle_epi8(uniform, high0);
    __m256i delta1 = _mm256_shuffle_epi8(uniform, high1);
    for (std::size_t r = 0; r < t.rowCount; ++r) {
        const __m256i rowHigh = Load(t.rows[r].highNibble);
        const __m256i rowDelta = Load(t.rows[r].delta);
        delta0 = _mm256_or_si256(delta0, _mm256_and_si256(_mm256_cmpeq_epi8(high0, rowHigh),
                                                          _mm256_shuffle_epi8(rowDelta, low0)));
        delta1 = _mm256_or_si256(delta1, _mm256_and_si256(_mm256_cmpeq_epi8(high1, rowHigh),
                                                          _mm256_shuffle_epi8(rowDelta, low1)));
    }
    x0 = _mm256_add_epi8(x0, delta0);
    x1 = _mm256_add_epi8(x1, delta1);
}

std::uint8_t* WidenBytewise(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = t.utf8[src[i]];
        std::memcpy(dst, &u, 4);
        dst += u >> 24;
    }
    return dst;
}

// Writes the groups of 8 bytes of a 16-byte pair vector (lead and trail bytes interleaved).
[[gnu::always_inline]] inline std::uint8_t* StoreGroup(std::uint8_t* dst, __m128i pairs, unsigned single) {
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompaction.shuffle[single].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(pairs, shuffle));
    return dst + kCompaction.length[single];
}

// The UTF-8 of 32 source bytes; false, writing nothing, when one of them takes three bytes.
[[gnu::always_inline]] inline bool Widen32(const Translation& t, __m256i x, std::uint8_t*& dst) {
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
    if (high == 0) {
        StoreU(dst, x);
        dst += 32;
        return true;
    }
    const __m256i lowMask = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(x, lowMask);
    const __m256i nibble = HighNibbles(x);
    // Uniform rows: one lead byte, the trail at a fixed distance; ASCII bytes are their own lead.
    __m256i lead = _mm256_or_si256(_mm256_shuffle_epi8(Load(t.uniformLead), nibble),
                                   _mm256_andnot_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), x), x));
    __m256i trail = _mm256_add_epi8(x, _mm256_shuffle_epi8(Load(t.uniformTrailDelta), nibble));
    for (std::size_t r = 0; r < t.utf8RowCount; ++r) {
        const Translation::Utf8Row& row = t.utf8Rows[r];
        const __m256i in = _mm256_cmpeq_epi8(nibble, Load(row.highNibble));
        lead = _mm256_blendv_epi8(lead, _mm256_shuffle_epi8(Load(row.lead), low), in);
        trail = _mm256_blendv_epi8(trail, _mm256_shuffle_epi8(Load(row.trail), low), in);
    }
    // A lead byte of 0xE0 or more starts a three-byte form.
    const __m256i threeByte = _mm256_cmpeq_epi8(_mm256_max_epu8(lead, _mm256_set1_epi8(static_cast<char>(0xDF))),
                                                _mm256_set1_epi8(static_cast<char>(0xDF)));
    if (static_cast<std::uint32_t>(_mm256_movemask_epi8(threeByte)) != 0xFFFFFFFFu) {
        return false;
    }
    const std::uint32_t single = ~high;
    const __m256i first = _mm256_unpacklo_epi8(lead, trail);  // bytes 0-7 and 16-23
    const __m256i second = _mm256_unpackhi_epi8(lead, trail); // bytes 8-15 and 24-31
    dst = StoreGroup(dst, _mm256_castsi256_si128(first), single & 0xFF);
    dst = StoreGroup(dst, _mm256_castsi256_si128(second), (single >> 8) & 0xFF);
    dst = StoreGroup(dst, _mm256_extracti128_si256(first, 1), (single >> 16) & 0xFF);
    dst = StoreGroup(dst, _mm256_extracti128_si256(second, 1), single >> 24);
    return true;
}

struct Avx2Isa {
    static BlockMasks Classify(const std::uint8_t* p) {
        const __m256i x0 = LoadU(p);
        const __m256i x1 = LoadU(p + 32);
        const auto mask = [&](std::uint8_t of) {
            const __m256i v = _mm256_set1_epi8(static_cast<char>(of));
            const auto lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, v)));
            const auto hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, v)));
            return std::uint64_t{lo} | (std::uint64_t{hi} << 32);
        };
        return BlockMasks{mask(kCarriageReturn), mask(kLineFeed), mask(kSpace), mask(kEndOfFileMark)};
    }

    static void TranslateBlock(const Translation& t, const std::uint8_t* src, std::uint8_t* dst) {
        __m256i x0 = LoadU(src);
        __m256i x1 = LoadU(src + 32);
        TranslatePair(t, x0, x1);
        StoreU(dst, x0);
        StoreU(dst + 32, x1);
    }

    static std::uint8_t* Widen(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
        if (!t.asciiUnchanged) {
            return WidenBytewise(t, dst, src, n);
        }
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            if (!Widen32(t, LoadU(src + i), dst)) {
                dst = WidenBytewise(t, dst, src + i, 32);
            }
        }
        return WidenBytewise(t, dst, src + i, n - i);
    }

    static void Copy64(std::uint8_t* dst, const std::uint8_t* src) {
        StoreU(dst, LoadU(src));
        StoreU(dst + 32, LoadU(src + 32));
    }
};

void Translate(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64) {
        Avx2Isa::TranslateBlock(t, src + i, dst + i);
    }
}

bool Supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

} // namespace

const Kernel kAvx2Kernel{
    "avx2", Supported, Avx2Isa::Classify, Translate, Avx2Isa::Widen, ConvertLines<Avx2Isa>,
};

} // namespace kirlet::detail

#endif
