// The reference kernel: a byte at a time, on any processor. The vector kernels are tested against it.
#include "compact_runs.h"
#include "kernel.h"
#include "line_loop.h"

#include <cstring>

namespace kirlet::detail {

namespace {

// Works through a block of 64 bytes one byte at a time and answers in the same mask form as the
// vector kernels, bit i standing for byte i. Classify builds the masks; LfAfter and Scan are
// derived from it, so they agree by construction. The struct keeps only a reference, so the
// Translation must outlive it.
struct ScalarIsa {
    explicit ScalarIsa(const Translation& translation) : t(translation) {}

    static BlockMasks Classify(const std::uint8_t* p) {
        BlockMasks m;
        for (unsigned i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            m.cr |= p[i] == kCarriageReturn ? bit : 0;
            m.lf |= p[i] == kLineFeed ? bit : 0;
            m.space |= p[i] == kSpace ? bit : 0;
            m.eof |= p[i] == kEndOfFileMark ? bit : 0;
        }
        return m;
    }

    // Bit i tells whether p[i + 1] is a line feed, so p[64] must be readable too.
    static std::uint64_t LfAfter(const std::uint8_t* p) { return Classify(p + 1).lf; }

    static QuickMasks Scan(const std::uint8_t* p) {
        const BlockMasks m = Classify(p);
        // A carriage return at 4 with a line feed at 5 has bit 4 in both masks and cancels out;
        // one followed by anything else stays and sets the flag.
        return QuickMasks{m.cr, m.space, (m.cr & ~LfAfter(p)) != 0, m.eof != 0};
    }

    void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const {
        for (unsigned i = 0; i < 64; ++i) {
            dst[i] = t.map[src[i]];
        }
    }

    std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
        return WidenBytewise(t, dst, src, n);
    }
    std::uint8_t* WidenWithSlack(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
        return WidenBytewise(t, dst, src, n);
    }

    std::uint8_t* Compact(const std::uint8_t* src, bool translate, std::uint64_t keep, std::uint64_t lfAfter,
                          std::uint8_t* dst) const {
        return CompactBlock(*this, src, translate, keep, lfAfter, dst,
                            [](std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, 64); });
    }

    const Translation& t;
};

// Touches exactly n bytes, and since each is read before it is written, dst may equal src.
void Translate(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = t.map[src[i]];
    }
}

bool Always() {
    return true;
}

} // namespace

const Kernel kScalarKernel{
    "scalar", Always, ScalarIsa::Classify, Translate, WidenBytewise, ConvertLines<ScalarIsa>,
};

} // namespace kirlet::detail
