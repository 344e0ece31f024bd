// The SSE2 kernel: 16 bytes at a time. SSE2 has no byte shuffle, so the UTF-8 form is written a byte
// at a time except for runs of ASCII.
#include "kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "compact_runs.h"
#include "line_loop.h"

#include <emmintrin.h>

#include <cstring>

namespace kirlet::detail {

namespace {

// The delta of each byte is the sum over the table's runs of (x in run ? run.delta : 0).
[[gnu::always_inline]] inline __m128i TranslateVector(const Translation& t, __m128i x) {
    // The sign bits show whether a byte is 0x80 or above; with none and ASCII unchanged, x is
    // already its own translation.
    if (t.asciiUnchanged && _mm_movemask_epi8(x) == 0) {
        return x;
    }
    __m128i delta = _mm_setzero_si128();
    for (std::size_t r = 0; r < t.runCount; ++r) {
        // These are aligned loads, so each run's lo, span and delta must be 16 bytes on a 16-byte
        // boundary.
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(t.runs[r].lo));
        const __m128i span = _mm_load_si128(reinterpret_cast<const __m128i*>(t.runs[r].span));
        const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(t.runs[r].delta));
        const __m128i offset = _mm_sub_epi8(x, lo);
        // SSE2 lacks an unsigned byte comparison, so offset <= span is tested as min(offset, span)
        // == offset. Bytes below lo wrap to large offsets: with lo 0xC0 and span 0x0F, 0xC5 gives
        // 5 and is inside, 0xBF gives 0xFF and is outside.
        const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
        delta = _mm_add_epi8(delta, _mm_and_si128(inside, add));
    }
    // Addition wraps modulo 256, so a delta can also lower a byte: 0xE0 plus 0xA0 gives 0x80.
    // Bytes in no run have delta 0 and stay as they are.
    return _mm_add_epi8(x, delta);
}

// The block operations ConvertLines is instantiated with. Only a reference to the Translation is
// held, so it must outlive this object.
struct Sse2Isa {
    explicit Sse2Isa(const Translation& translation) : t(translation) {}

    static BlockMasks Classify(const std::uint8_t* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
        const __m128i space = _mm_set1_epi8(static_cast<char>(kSpace));
        const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
        BlockMasks m;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const auto mask = [&](__m128i of) {
                // Widened to 64 bits before the shift, since the last part moves by 48. A match at
                // byte 37 is bit 5 of part 2 and lands at 5 + 32 = 37.
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, of)))}
                       << (16 * part);
            };
            m.cr |= mask(cr);
            m.lf |= mask(lf);
            m.space |= mask(space);
            m.eof |= mask(eof);
        }
        return m;
    }

    // Gathers lone returns and end marks as vectors across the four parts, so each needs just one
    // movemask at the end; only cr and space need exact positions.
    static QuickMasks Scan(const std::uint8_t* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
        const __m128i space = _mm_set1_epi8(static_cast<char>(kSpace));
        const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
        QuickMasks q{0, 0, false, false};
        __m128i lone = _mm_setzero_si128();
        __m128i marks = _mm_setzero_si128();
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            // The same 16 positions one byte later, so a pair split between two parts is still
            // seen whole. The last part reads p[64], which must be readable.
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part + 1));
            const __m128i returns = _mm_cmpeq_epi8(x, cr);
            // andnot inverts its first operand: what remains are returns whose next byte is not a
            // line feed.
            lone = _mm_or_si128(lone, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), returns));
            marks = _mm_or_si128(marks, _mm_cmpeq_epi8(x, eof));
            q.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(returns))} << (16 * part);
            q.space |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space)))}
                       << (16 * part);
        }
        q.lone = _mm_movemask_epi8(lone) != 0;
        q.eof = _mm_movemask_epi8(marks) != 0;
        return q;
    }

    static std::uint64_t LfAfter(const std::uint8_t* p) { return Classify(p + 1).lf; }

    void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const {
        // Without usable runs the block goes through the 256-entry map a byte at a time.
        if (!t.sse2Runs) {
            for (unsigned i = 0; i < 64; ++i) {
                dst[i] = t.map[src[i]];
            }
            return;
        }
        for (unsigned part = 0; part < 64; part += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + part));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + part), TranslateVector(t, x));
        }
    }

    static std::uint8_t* Widen(const Translation& t, std::uint8_t* dst, const std::uint8_t* src,
                               std::size_t n) {
        std::size_t i = 0;
        while (i < n) {
            // The vector path needs 16 whole source bytes, so it neither reads past n nor stores a
            // byte that does not count.
            if (t.asciiUnchanged && i + 16 <= n) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                if (_mm_movemask_epi8(x) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), x);
                    dst += 16;
                    i += 16;
                    continue;
                }
            }
            // One byte of 0x80 or above sends just this group of up to 16 through the bytewise
            // path; the next group tries the vector path again. With n = 20 and all ASCII
            // unchanged, 16 bytes go by vector and the last 4 bytewise.
            const std::size_t stop = std::min(n, i + 16);
            dst = WidenBytewise(t, dst, src + i, stop - i);
            i = stop;
        }
        return dst;
    }

    std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
        return Widen(t, dst, src, n);
    }
    std::uint8_t* WidenWithSlack(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
        return Widen(t, dst, src, n);
    }

    // Copies all 64 bytes whatever is kept, with no alignment needed on either side.
    static void Copy64(std::uint8_t* dst, const std::uint8_t* src) {
        for (unsigned part = 0; part < 64; part += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + part),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + part)));
        }
    }

    std::uint8_t* Compact(const std::uint8_t* src, bool translate, std::uint64_t keep, std::uint64_t lfAfter,
                          std::uint8_t* dst) const {
        return CompactBlock(*this, src, translate, keep, lfAfter, dst, Copy64);
    }

    const Translation& t;
};

void Translate(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (!t.sse2Runs) {
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = t.map[src[i]];
        }
        return;
    }
    // Whole vectors are read and written, so both buffers must extend to the next multiple of 16:
    // n = 20 touches 32 bytes. Each vector is loaded before its store, so dst may equal src.
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), TranslateVector(t, x));
    }
}

bool Supported() {
    return __builtin_cpu_supports("sse2");
}

} // namespace

// Widen is overloaded, and the cast names the static form that takes the Translation as an
// argument, since the table holds plain functions without an object.
const Kernel kSse2Kernel{
    "sse2",
    Supported,
    Sse2Isa::Classify,
    Translate,
    static_cast<std::uint8_t* (*)(const Translation&, std::uint8_t*, const std::uint8_t*, std::size_t)>(
        Sse2Isa::Widen),
    ConvertLines<Sse2Isa>,
};

} // namespace kirlet::detail

#endif
