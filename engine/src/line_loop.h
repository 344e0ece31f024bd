#pragma once
// The line rules over blocks of 64 bytes, shared by every kernel. Each kernel's file includes this
// with its own instruction set and instantiates ConvertLines with an Isa, made from the Translation
// for one piece (so that it can hold the tables in registers), that gives:
//   QuickMasks Scan(const std::uint8_t* p) const;  the 64 bytes at p, and p[64], which is text
//   static std::uint64_t LfAfter(const std::uint8_t* p);  bit i: p[i + 1] is an LF
//   BlockMasks Classify(const std::uint8_t* p) const;                     the 64 bytes at p
//   void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const;  64 bytes
//   std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const;
//   std::uint8_t* WidenWithSlack(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const;
//       the same, where src has 32 readable bytes after its n and dst room for 64 past what is written
//   std::uint8_t* Compact(const std::uint8_t* src, bool translate, std::uint64_t keep, std::uint64_t lfAfter,
//                         std::uint8_t* dst) const;
//       writes the bytes of the 64 at src whose bits are set in keep, translated or not, with an LF
//       after each byte whose bit is set in lfAfter (kept or not); answers the end of what it wrote
// Everything here has internal linkage, because each kernel is compiled for its own instruction set.
//
// Most blocks of most texts need no edit: their lines end in CR LF with no space before the CR, no line
// grows past 255 bytes, and there is no 0x1A. Such a block is translated (or widened) in one go. A
// block with edits is written through masks of the bytes it keeps and of where LFs go in.
//
// Trailing spaces already written are found again in the output when they are to be taken back: a
// space is written as 0x20 in every output form, and nothing else is, so they are the 0x20 bytes that
// end the output, no more of them than the open line has kept bytes.

#include "kernel.h"

#include <algorithm>
#include <cstring>

namespace kirlet::detail {
namespace {

// Bits below n (n may be 64).
[[gnu::always_inline]] inline std::uint64_t Below(unsigned n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Spaces that end [from, to) of a block whose space mask is spaces; to - from when all are.
[[gnu::always_inline]] inline unsigned TrailingSpaces(std::uint64_t spaces, unsigned from, unsigned to) {
    const std::uint64_t others = ~spaces & Below(to) & ~Below(from);
    return others == 0 ? to - from : to - 1 - (63 - static_cast<unsigned>(__builtin_clzll(others)));
}

// The spaces that end what was written before end, at most limit of them.
[[gnu::always_inline]] inline std::size_t SpacesBefore(const std::uint8_t* end, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && end[-1 - static_cast<std::ptrdiff_t>(n)] == kSpace) {
        ++n;
    }
    return n;
}

// The masks of a block that is not the piece's last: its CRs and spaces, and whether it holds a CR
// without an LF after it, or a 0x1A.
struct QuickMasks {
    std::uint64_t cr;
    std::uint64_t space;
    bool lone;
    bool eof;
};

// What the loop changes on every block, kept apart from LineState so that it stays in registers while
// bytes are stored through the output pointer.
struct Hot {
    std::uint8_t* out;
    std::uint64_t lineStart;
    std::uint64_t lines;
    bool skipping;
};

template <typename Isa, bool Utf8> class BlockLoop {
public:
    BlockLoop(const Translation& t, LineState& s) : isa_(t), s_(s) {}

    [[gnu::always_inline]] inline PieceResult Run(const std::uint8_t* in, std::size_t size,
                                                  std::uint8_t* out) {
        Hot hot{out, s_.lineStart, s_.lines, s_.skipping};
        if (s_.crPending && size > 0) {
            s_.crPending = false;
            if (in[0] == kLineFeed) {
                ++hot.lineStart; // the LF of the last piece's CR; it is copied with the text
            } else {
                *hot.out++ = kLineFeed; // the CR stood alone
            }
        }
        const std::uint64_t base = s_.position;
        const bool lfEnds = s_.ends.beforeLfLength == 0; // every CR is an edit then
        std::size_t b = 0;
        // Every block but the last is followed by text: the byte after it is known.
        for (; b + 64 < size; b += 64) {
            const std::uint8_t* const p = in + b;
            const QuickMasks q = isa_.Scan(p);
            const bool spaceBefore = b > 0 ? p[-1] == kSpace : s_.lastSpace;
            const std::uint64_t at = base + b;
            const bool cut = hot.lineStart + kMaxLineBytes < at + 64 && !hot.skipping &&
                             (q.cr == 0 || hot.lineStart + kMaxLineBytes <
                                               at + static_cast<unsigned>(__builtin_ctzll(q.cr)));
            if (hot.skipping && q.cr == 0 && !q.eof) {
                continue; // the dropped tail of a long line goes on
            }
            if (q.eof || hot.skipping || cut) [[unlikely]] {
                if (const unsigned taken = Slow(hot, p, at, 64, true, spaceBefore); s_.ended) {
                    return Finish(hot, in, base, b + taken);
                }
                continue;
            }
            const std::uint64_t trailing = q.cr & ((q.space << 1) | std::uint64_t{spaceBefore});
            if (trailing != 0 || q.lone || (lfEnds && q.cr != 0)) {
                EditedBlock(hot, p, at, q, trailing, lfEnds);
                continue;
            }
            if constexpr (Utf8) {
                hot.out = isa_.Widen(hot.out, p, 64);
            } else {
                isa_.TranslateBlock(p, hot.out);
                hot.out += 64;
            }
            if (q.cr != 0) {
                hot.lines += static_cast<unsigned>(__builtin_popcountll(q.cr));
                hot.lineStart = at + (63 - static_cast<unsigned>(__builtin_clzll(q.cr))) + 2;
            }
        }
        if (b < size) {
            const bool spaceBefore = b > 0 ? in[b - 1] == kSpace : s_.lastSpace;
            const unsigned taken =
                Slow(hot, in + b, base + b, static_cast<unsigned>(size - b), false, spaceBefore);
            return Finish(hot, in, base, b + taken);
        }
        return Finish(hot, in, base, size);
    }

private:
    // Stores the loop's state; consumed is how much of the piece belongs to the text.
    [[gnu::always_inline]] inline PieceResult Finish(const Hot& hot, const std::uint8_t* in,
                                                     std::uint64_t base, std::size_t consumed) {
        s_.position = base + consumed;
        if (consumed > 0) {
            s_.lastSpace = in[consumed - 1] == kSpace;
        }
        s_.lineStart = hot.lineStart;
        s_.lines = hot.lines;
        s_.skipping = hot.skipping;
        return PieceResult{hot.out, consumed};
    }

    // Hands the state to SlowBlock through a member, so that the loop's own copy never has its address
    // taken and stays in registers.
    [[gnu::always_inline]] inline unsigned Slow(Hot& hot, const std::uint8_t* p, std::uint64_t at,
                                                unsigned valid, bool followedByText, bool spaceBefore) {
        slowHot_ = hot;
        const unsigned taken = SlowBlock(p, at, valid, followedByText, spaceBefore);
        hot = slowHot_;
        return taken;
    }

    // A whole block followed by text, with no line that is cut or skipped and no 0x1A, that has edits of
    // the common kinds only: trailing spaces before its CRs, CRs on their own, LF line ends.
    [[gnu::always_inline]] inline void EditedBlock(Hot& hot, const std::uint8_t* p, std::uint64_t at,
                                                   const QuickMasks& q, std::uint64_t trailing, bool lfEnds) {
        std::uint64_t lfAfter = q.cr; // where an LF follows: after each CR, unless some stand alone
        if (q.lone || lfEnds) {
            lfAfter = Isa::LfAfter(p) & q.cr;
        }
        const std::uint64_t insert = q.cr & ~lfAfter;
        std::uint64_t drop = lfEnds ? q.cr : 0;
        std::size_t takeBack = 0;
        // The spaces before each of these CRs, back to the last byte that is not a space (a CR is not
        // one, so a run never reaches into the line before); when there is none in the block, the
        // line's spaces written with earlier blocks go too. Nothing is being skipped here.
        for (std::uint64_t ends = trailing; ends != 0; ends &= ends - 1) {
            const auto e = static_cast<unsigned>(__builtin_ctzll(ends));
            const std::uint64_t before = (std::uint64_t{1} << e) - 1;
            const std::uint64_t others = ~q.space & before;
            if (others == 0) [[unlikely]] {
                takeBack = SpacesBefore(hot.out, KeptBefore(hot, at));
                drop |= before;
            } else {
                const auto last = 63 - static_cast<unsigned>(__builtin_clzll(others));
                drop |= before & ~((std::uint64_t{2} << last) - 1);
            }
        }
        hot.lines += static_cast<unsigned>(__builtin_popcountll(q.cr));
        const unsigned lastCr = 63 - static_cast<unsigned>(__builtin_clzll(q.cr));
        hot.lineStart = at + lastCr + 1 + ((lfAfter >> lastCr) & 1);
        hot.out -= takeBack;
        Write(hot, p, ~drop, insert);
    }

    // The bytes of the block at p whose bits are set in keep, with an LF after those set in insert.
    [[gnu::always_inline]] inline void Write(Hot& hot, const std::uint8_t* p, std::uint64_t keep,
                                             std::uint64_t insert) {
        if constexpr (Utf8) {
            // Edited in the source's own bytes, then widened.
            alignas(64) std::uint8_t staged[2 * 64 + kOverrun];
            const std::uint8_t* end = isa_.Compact(p, false, keep, insert, staged);
            static_assert(2 * 64 + 32 <= sizeof staged && 64 <= 2 * kOverrun);
            hot.out = isa_.WidenWithSlack(hot.out, staged, static_cast<std::size_t>(end - staged));
        } else {
            hot.out = isa_.Compact(p, true, keep, insert, hot.out);
        }
    }

    // A block that needs edits, or the piece's last, of valid bytes; the byte after it is text when
    // followedByText. Answers how many of its bytes belong to the text: all, unless a 0x1A ended it.
    //
    // The edits become two masks: the bytes kept, and the bytes after which an LF is written. Bytes
    // dropped are trailing spaces before a CR, the tail of a line past 255 bytes, and with LF line ends
    // the CRs; an LF follows a CR that stands alone. Trailing spaces that were written with an earlier
    // block are taken back from the output.
    [[gnu::noinline]] unsigned SlowBlock(const std::uint8_t* p, std::uint64_t at, unsigned valid,
                                         bool followedByText, bool spaceBefore) {
        Hot& hot = slowHot_;
        BlockMasks m = isa_.Classify(p);
        bool ended = false;
        if (const std::uint64_t eof = m.eof & Below(valid); eof != 0) {
            valid = static_cast<unsigned>(__builtin_ctzll(eof));
            ended = true;
        }
        const std::uint64_t inText = Below(valid);
        const std::uint64_t cr = m.cr & inText;
        const std::uint64_t space = m.space & inText;
        std::uint64_t lfAfter = (m.lf & inText) >> 1;
        std::uint64_t unknownAfter = 0; // a CR in the piece's last byte: its LF may come with the next piece
        if (valid == 64 && followedByText) {
            lfAfter |= std::uint64_t{p[64] == kLineFeed} << 63;
        } else if (!ended && !followedByText && valid > 0) {
            unknownAfter = cr & (std::uint64_t{1} << (valid - 1));
        }
        const unsigned firstCr = cr != 0 ? static_cast<unsigned>(__builtin_ctzll(cr)) : valid;
        std::uint64_t drop = 0;
        std::size_t takeBack = 0; // trailing spaces of the open line written with earlier blocks
        // The open line's part before the first CR: dropped while skipping, or from where it is cut.
        const bool wasSkipping = hot.skipping;
        bool cutHere = false;
        if (wasSkipping) {
            drop |= Below(firstCr);
        } else if (const std::uint64_t limit = hot.lineStart + kMaxLineBytes; limit < at + firstCr) {
            const unsigned cut = limit > at ? static_cast<unsigned>(limit - at) : 0;
            drop |= Below(firstCr) & ~Below(cut);
            drop |= TrailingRun(space, 0, cut, hot, at, takeBack);
            cutHere = true;
        }
        // Trailing spaces before each CR that has a space before it.
        for (std::uint64_t ends = cr & ((space << 1) | std::uint64_t{spaceBefore}); ends != 0;
             ends &= ends - 1) {
            const auto e = static_cast<unsigned>(__builtin_ctzll(ends));
            if (e == firstCr && (wasSkipping || cutHere)) {
                continue; // that part of the line is gone already
            }
            const std::uint64_t earlier = cr & Below(e);
            const unsigned from = earlier != 0 ? 64 - static_cast<unsigned>(__builtin_clzll(earlier)) : 0;
            drop |= TrailingRun(space, from, e, hot, at, takeBack);
        }
        // How each CR is written.
        std::uint64_t insert = cr & ~lfAfter & ~unknownAfter; // an LF after a CR on its own
        if (s_.ends.beforeLfLength == 0) {
            drop |= cr; // LF line ends: the CR goes, the LF after it stays or is written after it
        }
        if (unknownAfter != 0) {
            s_.crPending = true;
        }
        // The lines that end here; only the first can be longer than a block.
        if (cr != 0) {
            if (const std::uint64_t length = at + firstCr - hot.lineStart; length > kMaxLineBytes) {
                CountCut(hot.lines + 1, length);
            }
            hot.lines += static_cast<unsigned>(__builtin_popcountll(cr));
            const unsigned lastCr = 63 - static_cast<unsigned>(__builtin_clzll(cr));
            hot.lineStart = at + lastCr + 1 + ((lfAfter >> lastCr) & 1);
            hot.skipping = false;
        } else {
            hot.skipping = wasSkipping || cutHere;
        }
        hot.out -= takeBack;
        Write(hot, p, inText & ~drop, insert);
        s_.ended = ended;
        return valid;
    }

    // The trailing spaces of the line part [from, to) of the block, as bits to drop; when the part is
    // all spaces, those written before it for the same line are counted in takeBack too.
    [[gnu::always_inline]] static inline std::uint64_t TrailingRun(std::uint64_t spaces, unsigned from,
                                                                   unsigned to, const Hot& hot,
                                                                   std::uint64_t at, std::size_t& takeBack) {
        const unsigned run = TrailingSpaces(spaces, from, to);
        if (run == to - from && from == 0 && !hot.skipping) {
            takeBack = SpacesBefore(hot.out, KeptBefore(hot, at));
        }
        return Below(to) & ~Below(to - run);
    }

    // How many bytes of the open line were kept before position at: all of them, up to 255.
    [[gnu::always_inline]] static inline std::size_t KeptBefore(const Hot& hot, std::uint64_t at) {
        return at > hot.lineStart
                   ? static_cast<std::size_t>(std::min<std::uint64_t>(at - hot.lineStart, kMaxLineBytes))
                   : 0;
    }

    [[gnu::noinline]] void CountCut(std::uint64_t line, std::uint64_t length) {
        ++s_.cutLines;
        if (s_.firstCutLine == 0) {
            s_.firstCutLine = line;
        }
        if (s_.keepCuts) {
            s_.cuts.push_back(CutLine{line, length});
        }
    }

    const Isa isa_;
    LineState& s_;
    Hot slowHot_{};
};

template <typename Isa>
PieceResult ConvertLines(const Translation& t, LineState& state, const std::uint8_t* in, std::size_t size,
                         std::uint8_t* out) {
    if (state.utf8) {
        return BlockLoop<Isa, true>(t, state).Run(in, size, out);
    }
    return BlockLoop<Isa, false>(t, state).Run(in, size, out);
}

} // namespace
} // namespace kirlet::detail
