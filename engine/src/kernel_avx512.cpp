// The AVX-512 kernel: a block of 64 bytes in one register, the bytes that shape lines found as mask
// registers, the translation and the first two bytes of each UTF-8 form looked up in tables of 128
// held in registers (VBMI), and the kept bytes of an edited block, or the bytes of a widened one,
// gathered with one compress (VBMI2). Built with those instruction sets enabled; chosen only where the
// processor has them.
#include "kernel.h"

#if defined(__x86_64__)

#include "line_loop.h"

#include <immintrin.h>

#include <array>

namespace kirlet::detail {

namespace {

[[gnu::always_inline]] inline __m512i LoadU(const void* p) {
    return _mm512_loadu_si512(p);
}
[[gnu::always_inline]] inline void StoreU(void* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}
[[gnu::always_inline]] inline std::uint64_t Equal(__m512i x, std::uint8_t c) {
    return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(c)));
}

// A shuffle that pairs byte i of one vector with byte i of another, for i from first to first + 31.
constexpr std::array<std::uint8_t, 64> MakePairs(unsigned first) {
    std::array<std::uint8_t, 64> index{};
    for (unsigned i = 0; i < 32; ++i) {
        index[2 * i] = static_cast<std::uint8_t>(first + i);
        index[2 * i + 1] = static_cast<std::uint8_t>(64 + first + i);
    }
    return index;
}

alignas(64) constexpr std::array<std::uint8_t, 64> kFirstPairs = MakePairs(0);
alignas(64) constexpr std::array<std::uint8_t, 64> kLastPairs = MakePairs(32);

constexpr std::uint64_t kEvenBits = 0x5555555555555555;
constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAA;

// Which of 64 bytes laid out as pairs are kept: the first of pair i where bit i of first is set, the
// second where bit i of second is; the pairs of the bits half (0 or 1) of the two masks.
[[gnu::always_inline]] inline std::uint64_t PairMask(std::uint64_t first, std::uint64_t second,
                                                     unsigned half) {
    const std::uint64_t a = (first >> (32 * half)) & 0xFFFFFFFF;
    const std::uint64_t b = (second >> (32 * half)) & 0xFFFFFFFF;
    return _pdep_u64(a, kEvenBits) | _pdep_u64(b, kOddBits);
}

// The bytes of v whose bits are set in keep, stored at dst in order; 64 bytes are stored.
[[gnu::always_inline]] inline std::uint8_t* StoreKept(std::uint8_t* dst, __m512i v, std::uint64_t keep) {
    StoreU(dst, _mm512_maskz_compress_epi8(keep, v));
    return dst + __builtin_popcountll(keep);
}

// The bytes of a and b paired (a's first), those whose bits are set in first (for a) and second (for
// b) stored at dst in order.
[[gnu::always_inline]] inline std::uint8_t* StorePairs(std::uint8_t* dst, __m512i a, __m512i b,
                                                       std::uint64_t first, std::uint64_t second) {
    dst =
        StoreKept(dst, _mm512_permutex2var_epi8(a, LoadU(kFirstPairs.data()), b), PairMask(first, second, 0));
    if ((first | second) >> 32 == 0) {
        return dst;
    }
    return StoreKept(dst, _mm512_permutex2var_epi8(a, LoadU(kLastPairs.data()), b),
                     PairMask(first, second, 1));
}

// The four quarters of a table of 256 bytes.
struct Table {
    explicit Table(const std::uint8_t* bytes)
        : q0(LoadU(bytes)), q1(LoadU(bytes + 64)), q2(LoadU(bytes + 128)), q3(LoadU(bytes + 192)) {}

    // table[x] for each byte; where ascii is true, bytes below 0x80 are taken as their own entries.
    [[gnu::always_inline]] inline __m512i Look(__m512i x, std::uint64_t high, bool ascii) const {
        if (ascii) {
            return _mm512_mask2_permutex2var_epi8(q2, x, high, q3);
        }
        return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(q0, x, q1),
                                      _mm512_permutex2var_epi8(q2, x, q3));
    }

    __m512i q0, q1, q2, q3;
};

struct Avx512Isa {
    explicit Avx512Isa(const Translation& translation)
        : t(translation), map(translation.map.data()), lead(translation.utf8Lead.data()),
          second(translation.utf8Second.data()), skipAscii(translation.asciiUnchanged) {}

    static BlockMasks Classify(const std::uint8_t* p) {
        const __m512i x = LoadU(p);
        return BlockMasks{Equal(x, kCarriageReturn), Equal(x, kLineFeed), Equal(x, kSpace),
                          Equal(x, kEndOfFileMark)};
    }

    static QuickMasks Scan(const std::uint8_t* p) {
        const __m512i x = LoadU(p);
        const std::uint64_t cr = Equal(x, kCarriageReturn);
        return QuickMasks{cr, Equal(x, kSpace), (cr & ~LfAfter(p)) != 0, Equal(x, kEndOfFileMark) != 0};
    }

    static std::uint64_t LfAfter(const std::uint8_t* p) { return Equal(LoadU(p + 1), kLineFeed); }

    [[gnu::always_inline]] inline __m512i Translate(__m512i x) const {
        const std::uint64_t high = _mm512_movepi8_mask(x);
        if (skipAscii && high == 0) {
            return x;
        }
        return map.Look(x, high, skipAscii);
    }

    void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const {
        StoreU(dst, Translate(LoadU(src)));
    }

    // Writes the UTF-8 of the source bytes of x whose bits are set in valid (the first few of them) at
    // dst and answers its end; null, having written nothing that counts, when one of them takes three
    // bytes. 128 bytes are stored.
    [[gnu::always_inline]] inline std::uint8_t* Widen64(__m512i x, std::uint64_t valid,
                                                        std::uint8_t* dst) const {
        const std::uint64_t high = _mm512_movepi8_mask(x) & valid;
        if (skipAscii && high == 0) {
            StoreU(dst, x);
            return dst + __builtin_popcountll(valid);
        }
        const __m512i first = lead.Look(x, high, skipAscii);
        if (_mm512_mask_cmpge_epu8_mask(valid, first, _mm512_set1_epi8(static_cast<char>(0xE0))) != 0) {
            return nullptr;
        }
        const std::uint64_t two =
            _mm512_mask_cmpge_epu8_mask(valid, first, _mm512_set1_epi8(static_cast<char>(0xC0)));
        return StorePairs(dst, first, second.Look(x, high, skipAscii), valid, two);
    }

    // The UTF-8 of src[0, n); the bytes past n are not read.
    [[gnu::always_inline]] inline std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src,
                                                      std::size_t n) const {
        for (std::size_t i = 0; i < n; i += 64) {
            const std::uint64_t valid = Below(static_cast<unsigned>(std::min<std::size_t>(64, n - i)));
            std::uint8_t* const end = Widen64(_mm512_maskz_loadu_epi8(valid, src + i), valid, dst);
            dst = end != nullptr ? end : WidenBytewise(t, dst, src + i, std::min<std::size_t>(64, n - i));
        }
        return dst;
    }

    [[gnu::always_inline]] inline std::uint8_t* WidenWithSlack(std::uint8_t* dst, const std::uint8_t* src,
                                                               std::size_t n) const {
        return Widen(dst, src, n);
    }

    [[gnu::always_inline]] inline std::uint8_t* Compact(const std::uint8_t* src, bool translate,
                                                        std::uint64_t keep, std::uint64_t lfAfter,
                                                        std::uint8_t* dst) const {
        __m512i x = LoadU(src);
        if (translate) {
            x = Translate(x);
        }
        if (lfAfter == 0) {
            return StoreKept(dst, x, keep);
        }
        return StorePairs(dst, x, _mm512_set1_epi8(static_cast<char>(kLineFeed)), keep, lfAfter);
    }

    const Translation& t;
    const Table map;
    const Table lead;
    const Table second;
    bool skipAscii;
};

void Translate(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    const Avx512Isa isa(t);
    for (std::size_t i = 0; i < n; i += 64) {
        isa.TranslateBlock(src + i, dst + i);
    }
}

std::uint8_t* Widen(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    return Avx512Isa(t).Widen(dst, src, n);
}

bool Supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

} // namespace

const Kernel kAvx512Kernel{
    "avx512", Supported, Avx512Isa::Classify, Translate, Widen, ConvertLines<Avx512Isa>,
};

} // namespace kirlet::detail

#endif
