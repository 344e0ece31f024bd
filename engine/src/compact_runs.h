#pragma once
// Writing the kept bytes of a block a run at a time: cheap where a block has few edits, and the only
// way for the kernels without a byte shuffle.

#include "line_state.h"

#include <cstdint>
#include <cstring>

namespace kirlet::detail {
namespace {

// bytes[i] for each bit i of keep, in order, and an LF after each position whose bit is set in lfAfter.
// Each run is moved with copy64(dst, src), which copies 64 bytes: bytes has 128 readable ones, dst room
// for 64 past what is written.
template <typename Copy64>
[[gnu::always_inline]] inline std::uint8_t* CompactRuns(const std::uint8_t* bytes, std::uint64_t keep,
                                                        std::uint64_t lfAfter, std::uint8_t* dst,
                                                        Copy64 copy64) {
    for (;;) {
        // Each LF ends a part: the kept bytes up to and including the byte it follows, then the LF.
        std::uint64_t part = keep;
        if (lfAfter != 0) {
            const unsigned stop = static_cast<unsigned>(__builtin_ctzll(lfAfter)) + 1;
            const std::uint64_t upTo = stop >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << stop) - 1;
            part = keep & upTo;
            keep &= ~upTo;
        }
        // The runs of the part, each from its first kept byte to the byte after its last.
        std::uint64_t starts = part & ~(part << 1);
        std::uint64_t ends = ~part & (part << 1);
        while (starts != 0) {
            const auto start = static_cast<unsigned>(__builtin_ctzll(starts));
            const unsigned end = ends != 0 ? static_cast<unsigned>(__builtin_ctzll(ends)) : 64;
            starts &= starts - 1;
            ends &= ends - 1;
            copy64(dst, bytes + start);
            dst += end - start;
        }
        if (lfAfter == 0) {
            return dst;
        }
        *dst++ = kLineFeed;
        lfAfter &= lfAfter - 1;
    }
}

// Isa::Compact for the kernels that write a run at a time: the block translated first when asked.
template <typename Isa, typename Copy64>
inline std::uint8_t* CompactBlock(const Isa& isa, const std::uint8_t* src, bool translate, std::uint64_t keep,
                                  std::uint64_t lfAfter, std::uint8_t* dst, Copy64 copy64) {
    alignas(16) std::uint8_t translated[128];
    if (translate) {
        isa.TranslateBlock(src, translated);
        src = translated;
    }
    return CompactRuns(src, keep, lfAfter, dst, copy64);
}

} // namespace
} // namespace kirlet::detail
