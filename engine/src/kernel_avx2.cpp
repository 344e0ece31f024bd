// The AVX2 kernel: 32 bytes at a time, the translation's tables held in registers for a piece. Built
// with AVX2 enabled; chosen only where the processor has it.
#include "kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "compact_runs.h"
#include "line_loop.h"

#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

namespace kirlet::detail {

namespace {

[[gnu::always_inline]] inline __m256i Load(const void* p) {
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}
[[gnu::always_inline]] inline __m256i LoadU(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
[[gnu::always_inline]] inline void StoreU(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
[[gnu::always_inline]] inline __m256i HighNibbles(__m256i x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
}

// Windows-1251 to UTF-8, by the high nibble of the byte. Rows 0xC0 to 0xFF are the Russian letters,
// each row with one first byte and second bytes at one distance from the byte; rows 0x80 to 0xBF
// hold everything else and are looked up byte by byte (by the low nibble). A first byte of 0xE0 or
// more starts a three-byte form, which the vector code leaves to the byte-at-a-time loop.
struct Utf8Tables {
    alignas(32) std::uint8_t uniformLead[32];
    alignas(32) std::uint8_t uniformTrailDelta[32];
    alignas(32) std::uint8_t lead[4][32]; // rows 0x80, 0x90, 0xA0, 0xB0
    alignas(32) std::uint8_t trail[4][32];
};

constexpr std::array<std::uint8_t, 2> TwoBytes(std::uint16_t c) {
    if (c >= 0x800) {
        return {0xE0, 0}; // three bytes
    }
    return {static_cast<std::uint8_t>(0xC0 | (c >> 6)), static_cast<std::uint8_t>(0x80 | (c & 0x3F))};
}

constexpr Utf8Tables MakeUtf8Tables() {
    Utf8Tables t{};
    for (unsigned high = 0xC; high <= 0xF; ++high) {
        // 0xC0 is U+0410; every row of 16 follows on.
        const auto [lead, trail] = TwoBytes(static_cast<std::uint16_t>(0x0410 + (high - 0xC) * 16));
        t.uniformLead[high] = t.uniformLead[high + 16] = lead;
        t.uniformTrailDelta[high] = t.uniformTrailDelta[high + 16] =
            static_cast<std::uint8_t>(trail - high * 16);
    }
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned low = 0; low < 16; ++low) {
            const auto [lead, trail] = TwoBytes(kWindows1251UpperHalf[row * 16 + low]);
            t.lead[row][low] = t.lead[row][low + 16] = lead;
            t.trail[row][low] = t.trail[row][low + 16] = trail;
        }
    }
    return t;
}

constexpr Utf8Tables kUtf8Tables = MakeUtf8Tables();

// For 8 bytes laid out as (first byte, second byte) pairs, a shuffle that drops the second byte of
// each one-byte character (bit i of the index: byte i is one byte long), and the length left.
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

[[gnu::always_inline]] inline std::uint8_t* StoreGroup(std::uint8_t* dst, __m128i pairs, unsigned single) {
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kCompaction.shuffle[single].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(pairs, shuffle));
    return dst + kCompaction.length[single];
}

// For 8 bytes, a shuffle that gathers those whose bits are set in the index, and their count.
struct Gather8 {
    std::array<std::array<std::uint8_t, 8>, 256> shuffle;
    std::array<std::uint8_t, 256> count;
    std::array<std::uint16_t, 256> spread; // bit i of the index at bit 2i
};

constexpr Gather8 MakeGather8() {
    Gather8 g{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((mask >> i & 1) != 0) {
                g.shuffle[mask][n++] = static_cast<std::uint8_t>(i);
                g.spread[mask] = static_cast<std::uint16_t>(g.spread[mask] | (1u << (2 * i)));
            }
        }
        g.count[mask] = static_cast<std::uint8_t>(n);
        for (; n < 8; ++n) {
            g.shuffle[mask][n] = 0x80;
        }
    }
    return g;
}

alignas(64) constexpr Gather8 kGather8 = MakeGather8();

// A shorter end of a block is widened a byte at a time: that costs less than a vector's work.
constexpr std::size_t kShortestVectorTail = 8;

// Loaded from 32 - n: a mask of the first n bytes of a vector.
constexpr std::array<std::uint8_t, 64> MakeFirstBytes() {
    std::array<std::uint8_t, 64> bytes{};
    for (std::size_t i = 0; i < 32; ++i) {
        bytes[i] = 0xFF;
    }
    return bytes;
}

alignas(64) constexpr std::array<std::uint8_t, 64> kFirstBytes = MakeFirstBytes();

// The bytes of v whose bits are set in keep (16 bits), in order.
[[gnu::always_inline]] inline std::uint8_t* Gather16(__m128i v, unsigned keep, std::uint8_t* dst) {
    const unsigned low = keep & 0xFF;
    const unsigned high = keep >> 8;
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather8.shuffle[low].data()));
    const __m128i second = _mm_add_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather8.shuffle[high].data())), _mm_set1_epi8(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, first));
    dst += kGather8.count[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, second));
    return dst + kGather8.count[high];
}

// The translation in registers. Rows is the number of rows that are not uniform, when known at compile
// time; kAnyRows takes it from the translation.
inline constexpr std::size_t kAnyRows = 17;

template <std::size_t Rows> struct Avx2Isa {
    explicit Avx2Isa(const Translation& translation)
        : t(translation), uniform(Load(translation.uniformDelta)), rowCount(translation.rowCount),
          skipAscii(translation.asciiUnchanged) {
        for (std::size_t r = 0; r < (Rows == kAnyRows ? 0 : Rows); ++r) {
            rowHigh[r] = Load(translation.rows[r].highNibble);
            rowDelta[r] = Load(translation.rows[r].delta);
        }
    }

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

    static QuickMasks Scan(const std::uint8_t* p) {
        const __m256i x0 = LoadU(p);
        const __m256i x1 = LoadU(p + 32);
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLineFeed));
        const __m256i eof = _mm256_set1_epi8(static_cast<char>(kEndOfFileMark));
        const __m256i space = _mm256_set1_epi8(static_cast<char>(kSpace));
        const __m256i returns0 = _mm256_cmpeq_epi8(x0, cr);
        const __m256i returns1 = _mm256_cmpeq_epi8(x1, cr);
        // A CR without an LF after it, or a 0x1A.
        const __m256i lone0 = _mm256_andnot_si256(_mm256_cmpeq_epi8(LoadU(p + 1), lf), returns0);
        const __m256i lone1 = _mm256_andnot_si256(_mm256_cmpeq_epi8(LoadU(p + 33), lf), returns1);
        const __m256i marks = _mm256_or_si256(_mm256_cmpeq_epi8(x0, eof), _mm256_cmpeq_epi8(x1, eof));
        const __m256i lone = _mm256_or_si256(lone0, lone1);
        const auto mask = [](__m256i lo, __m256i hi) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))} |
                   (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32);
        };
        return QuickMasks{mask(returns0, returns1),
                          mask(_mm256_cmpeq_epi8(x0, space), _mm256_cmpeq_epi8(x1, space)),
                          _mm256_testz_si256(lone, lone) == 0, _mm256_testz_si256(marks, marks) == 0};
    }

    static std::uint64_t LfAfter(const std::uint8_t* p) {
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLineFeed));
        return std::uint64_t{
                   static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(LoadU(p + 1), lf)))} |
               (std::uint64_t{
                    static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(LoadU(p + 33), lf)))}
                << 32);
    }

    // Each byte's delta comes from its row: at once for uniform rows, else looked up by its low nibble.
    [[gnu::always_inline]] inline __m256i Translate(__m256i x) const {
        const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
        const __m256i high = HighNibbles(x);
        __m256i delta = _mm256_shuffle_epi8(uniform, high);
        const auto addRow = [&](__m256i rowHighNibble, __m256i rowDeltas) {
            delta = _mm256_or_si256(delta, _mm256_and_si256(_mm256_cmpeq_epi8(high, rowHighNibble),
                                                            _mm256_shuffle_epi8(rowDeltas, low)));
        };
        if constexpr (Rows == kAnyRows) {
            for (std::size_t r = 0; r < rowCount; ++r) {
                addRow(Load(t.rows[r].highNibble), Load(t.rows[r].delta));
            }
        } else {
#pragma GCC unroll 16
            for (std::size_t r = 0; r < Rows; ++r) {
                addRow(rowHigh[r], rowDelta[r]);
            }
        }
        return _mm256_add_epi8(x, delta);
    }

    void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const {
        __m256i x0 = LoadU(src);
        __m256i x1 = LoadU(src + 32);
        if (!skipAscii || _mm256_movemask_epi8(_mm256_or_si256(x0, x1)) != 0) {
            x0 = Translate(x0);
            x1 = Translate(x1);
        }
        StoreU(dst, x0);
        StoreU(dst + 32, x1);
    }

    // Writes the UTF-8 of 32 source bytes at dst and answers its end; null, having written nothing that
    // counts, when one of them takes three bytes.
    [[gnu::always_inline]] inline std::uint8_t* Widen32(__m256i source, std::uint8_t* dst) const {
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(source));
        if (high == 0 && skipAscii) {
            StoreU(dst, source);
            return dst + 32;
        }
        const __m256i w = Translate(source);
        const auto upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(w));
        const __m256i nibble = HighNibbles(w);
        // ASCII bytes are their own first byte.
        __m256i lead = _mm256_or_si256(_mm256_shuffle_epi8(Load(kUtf8Tables.uniformLead), nibble),
                                       _mm256_andnot_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), w), w));
        __m256i trail = _mm256_add_epi8(w, _mm256_shuffle_epi8(Load(kUtf8Tables.uniformTrailDelta), nibble));
        // 0x80 to 0xBF, as signed bytes: below -64.
        const __m256i irregular = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), w);
        // Of these, a Russian text holds only Ё and ё (0xA8, 0xB8: U+0401, U+0451).
        const __m256i capitalYo = _mm256_cmpeq_epi8(w, _mm256_set1_epi8(static_cast<char>(0xA8)));
        const __m256i smallYo = _mm256_cmpeq_epi8(w, _mm256_set1_epi8(static_cast<char>(0xB8)));
        if (_mm256_testz_si256(irregular, irregular) != 0) {
            // Letters and ASCII only: the uniform rows had them all.
        } else if (_mm256_testc_si256(_mm256_or_si256(capitalYo, smallYo), irregular) != 0) {
            lead = _mm256_blendv_epi8(lead, _mm256_set1_epi8(static_cast<char>(0xD0)), capitalYo);
            lead = _mm256_blendv_epi8(lead, _mm256_set1_epi8(static_cast<char>(0xD1)), smallYo);
            trail = _mm256_blendv_epi8(trail, _mm256_set1_epi8(static_cast<char>(0x81)), capitalYo);
            trail = _mm256_blendv_epi8(trail, _mm256_set1_epi8(static_cast<char>(0x91)), smallYo);
        } else {
            const __m256i low = _mm256_and_si256(w, _mm256_set1_epi8(0x0F));
#pragma GCC unroll 4
            for (unsigned row = 0; row < 4; ++row) {
                const __m256i in = _mm256_cmpeq_epi8(nibble, _mm256_set1_epi8(static_cast<char>(8 + row)));
                lead = _mm256_blendv_epi8(lead, _mm256_shuffle_epi8(Load(kUtf8Tables.lead[row]), low), in);
                trail = _mm256_blendv_epi8(trail, _mm256_shuffle_epi8(Load(kUtf8Tables.trail[row]), low), in);
            }
            const __m256i limit = _mm256_set1_epi8(static_cast<char>(0xDF));
            if (static_cast<std::uint32_t>(_mm256_movemask_epi8(
                    _mm256_cmpeq_epi8(_mm256_max_epu8(lead, limit), limit))) != 0xFFFFFFFFu) {
                return nullptr;
            }
        }
        const std::uint32_t single = ~upper;
        const __m256i first = _mm256_unpacklo_epi8(lead, trail);  // bytes 0-7 and 16-23
        const __m256i second = _mm256_unpackhi_epi8(lead, trail); // bytes 8-15 and 24-31
        dst = StoreGroup(dst, _mm256_castsi256_si128(first), single & 0xFF);
        dst = StoreGroup(dst, _mm256_castsi256_si128(second), (single >> 8) & 0xFF);
        dst = StoreGroup(dst, _mm256_extracti128_si256(first, 1), (single >> 16) & 0xFF);
        return StoreGroup(dst, _mm256_extracti128_si256(second, 1), single >> 24);
    }

    // The UTF-8 of the whole 32-byte parts of src[0, n).
    [[gnu::always_inline]] inline std::uint8_t* WidenWholeParts(std::uint8_t* dst, const std::uint8_t* src,
                                                                std::size_t n) const {
        for (std::size_t i = 0; i + 32 <= n; i += 32) {
            std::uint8_t* const end = Widen32(LoadU(src + i), dst);
            dst = end != nullptr ? end : WidenBytewise(t, dst, src + i, 32);
        }
        return dst;
    }

    [[gnu::always_inline]] inline std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src,
                                                      std::size_t n) const {
        const std::size_t i = n & ~std::size_t{31};
        return WidenBytewise(t, WidenWholeParts(dst, src, n), src + i, n - i);
    }

    // Widen, for a source with 32 readable bytes after its n and a destination with room for 64
    // bytes past what it writes: the last part of a block is widened in a vector too, unless it is so
    // short that a byte at a time costs less. The bytes after it are taken as NULs, which no table
    // changes, one byte each: its own UTF-8 ends where theirs begins.
    [[gnu::always_inline]] inline std::uint8_t* WidenWithSlack(std::uint8_t* dst, const std::uint8_t* src,
                                                               std::size_t n) const {
        const std::size_t i = n & ~std::size_t{31};
        dst = WidenWholeParts(dst, src, n);
        const std::size_t left = n - i;
        if (left < kShortestVectorTail) {
            return WidenBytewise(t, dst, src + i, left);
        }
        const __m256i firstBytes = LoadU(kFirstBytes.data() + 32 - left);
        std::uint8_t* const end = Widen32(_mm256_and_si256(LoadU(src + i), firstBytes), dst);
        return end != nullptr ? end - (32 - left) : WidenBytewise(t, dst, src + i, left);
    }

    [[gnu::always_inline]] inline std::uint8_t* Compact(const std::uint8_t* src, bool translate,
                                                        std::uint64_t keep, std::uint64_t lfAfter,
                                                        std::uint8_t* dst) const {
        __m256i x0 = LoadU(src);
        __m256i x1 = LoadU(src + 32);
        if (translate && (!skipAscii || _mm256_movemask_epi8(_mm256_or_si256(x0, x1)) != 0)) {
            x0 = Translate(x0);
            x1 = Translate(x1);
        }
        // Few edits: a copy of each run costs less than gathering every byte.
        const std::uint64_t starts = keep & ~(keep << 1);
        if (__builtin_popcountll(starts) + __builtin_popcountll(lfAfter) <= 4) {
            alignas(64) std::uint8_t bytes[128];
            StoreU(bytes, x0);
            StoreU(bytes + 32, x1);
            return CompactRuns(bytes, keep, lfAfter, dst, [](std::uint8_t* d, const std::uint8_t* s) {
                StoreU(d, LoadU(s));
                StoreU(d + 32, LoadU(s + 32));
            });
        }
        const __m128i quarters[4] = {_mm256_castsi256_si128(x0), _mm256_extracti128_si256(x0, 1),
                                     _mm256_castsi256_si128(x1), _mm256_extracti128_si256(x1, 1)};
        if (lfAfter == 0) {
            for (unsigned q = 0; q < 4; ++q) {
                dst = Gather16(quarters[q], static_cast<unsigned>(keep >> (16 * q)) & 0xFFFF, dst);
            }
            return dst;
        }
        // Each byte paired with an LF, the pair's bits interleaved from keep and lfAfter.
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
        for (unsigned half = 0; half < 8; ++half) {
            const __m128i quarter = quarters[half / 2];
            const __m128i pairs =
                half % 2 == 0 ? _mm_unpacklo_epi8(quarter, lf) : _mm_unpackhi_epi8(quarter, lf);
            const unsigned k = static_cast<unsigned>(keep >> (8 * half)) & 0xFF;
            const unsigned l = static_cast<unsigned>(lfAfter >> (8 * half)) & 0xFF;
            const unsigned spread = kGather8.spread[k] | (static_cast<unsigned>(kGather8.spread[l]) << 1u);
            dst = Gather16(pairs, spread, dst);
        }
        return dst;
    }

    const Translation& t;
    __m256i uniform;
    __m256i rowHigh[Rows == kAnyRows || Rows == 0 ? 1 : Rows];
    __m256i rowDelta[Rows == kAnyRows || Rows == 0 ? 1 : Rows];
    std::size_t rowCount;
    bool skipAscii;
};

// Calls body.template operator()<Rows>() with the translation's row count as a constant where that is
// small, as it is for every table in use; kAnyRows otherwise.
template <typename Body> decltype(auto) WithRows(std::size_t rows, Body&& body) {
    switch (rows) {
    case 0:
        return body.template operator()<0>();
    case 1:
        return body.template operator()<1>();
    case 2:
        return body.template operator()<2>();
    case 3:
        return body.template operator()<3>();
    case 4:
        return body.template operator()<4>();
    default:
        return body.template operator()<kAnyRows>();
    }
}

PieceResult ConvertLinesAvx2(const Translation& t, LineState& state, const std::uint8_t* in, std::size_t size,
                             std::uint8_t* out) {
    return WithRows(t.rowCount,
                    [&]<std::size_t Rows>() { return ConvertLines<Avx2Isa<Rows>>(t, state, in, size, out); });
}

void Translate(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    WithRows(t.rowCount, [&]<std::size_t Rows>() {
        const Avx2Isa<Rows> isa(t);
        for (std::size_t i = 0; i < n; i += 64) {
            isa.TranslateBlock(src + i, dst + i);
        }
    });
}

std::uint8_t* Widen(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (!t.asciiUnchanged) {
        return WidenBytewise(t, dst, src, n);
    }
    return WithRows(t.rowCount, [&]<std::size_t Rows>() { return Avx2Isa<Rows>(t).Widen(dst, src, n); });
}

bool Supported() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

} // namespace

const Kernel kAvx2Kernel{
    "avx2", Supported, Avx2Isa<kAnyRows>::Classify, Translate, Widen, ConvertLinesAvx2,
};

} // namespace kirlet::detail

#endif
