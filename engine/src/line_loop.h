#pragma once
// The line rules over blocks of 64 bytes, shared by every kernel. Each kernel's file includes this
// with its own instruction set and instantiates ConvertLines with an Isa, made from the Translation
// for one piece (so that it can hold the tables in registers), that gives:
//   QuickMasks Scan(const std::uint8_t* p) const;  the 64 bytes at p, and p[64], which is text
//   BlockMasks Classify(const std::uint8_t* p) const;                     the 64 bytes at p
//   void TranslateBlock(const std::uint8_t* src, std::uint8_t* dst) const;  64 bytes
//   std::uint8_t* Widen(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const;
//   static void Copy64(std::uint8_t* dst, const std::uint8_t* src);
// Everything here has internal linkage, because each kernel is compiled for its own instruction set.
//
// Most blocks of most texts need no edit: their lines end in CR LF with no space before the CR, no line
// grows past 255 bytes, and there is no 0x1A. Such a block is translated (or widened) in one go. A
// block with an edit is written segment by segment: the text between two edits is copied, trailing
// spaces are taken back, line ends are written, the tail of a cut line is dropped.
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

// The masks of a block that is not the piece's last: its CRs and spaces, and whether it holds anything
// that calls for a closer look (a CR without an LF after it, or a 0x1A).
struct QuickMasks {
    std::uint64_t cr;
    std::uint64_t space;
    bool trouble;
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

    [[gnu::always_inline]] inline PieceResult Run(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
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
                             (q.cr == 0 || hot.lineStart + kMaxLineBytes < at + static_cast<unsigned>(__builtin_ctzll(q.cr)));
            if (q.trouble || hot.skipping || cut || (q.cr & ((q.space << 1) | spaceBefore)) != 0 || (lfEnds && q.cr != 0))
                [[unlikely]] {
                if (const unsigned taken = SlowBlock(hot, p, at, 64, true); s_.ended) {
                    return Finish(hot, in, base, b + taken);
                }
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
            const unsigned taken = SlowBlock(hot, in + b, base + b, static_cast<unsigned>(size - b), false);
            return Finish(hot, in, base, b + taken);
        }
        return Finish(hot, in, base, size);
    }

private:
    // Stores the loop's state; consumed is how much of the piece belongs to the text.
    [[gnu::always_inline]] inline PieceResult Finish(const Hot& hot, const std::uint8_t* in, std::uint64_t base,
                                                     std::size_t consumed) {
        s_.position = base + consumed;
        if (consumed > 0) {
            s_.lastSpace = in[consumed - 1] == kSpace;
        }
        s_.lineStart = hot.lineStart;
        s_.lines = hot.lines;
        s_.skipping = hot.skipping;
        return PieceResult{hot.out, consumed};
    }

    // A block that needs edits, or the piece's last, of valid bytes; the byte after it is text when
    // followedByText. Answers how many of its bytes belong to the text: all, unless a 0x1A ended it.
    [[gnu::noinline]] unsigned SlowBlock(Hot& hot, const std::uint8_t* p, std::uint64_t at, unsigned valid,
                                         bool followedByText) {
        BlockMasks m = isa_.Classify(p);
        bool ended = false;
        if (const std::uint64_t eof = m.eof & Below(valid); eof != 0) {
            valid = static_cast<unsigned>(__builtin_ctzll(eof));
            ended = true;
        }
        const std::uint64_t keep = Below(valid);
        m.cr &= keep;
        m.lf &= keep;
        m.space &= keep;
        std::uint64_t lfAfter = m.lf >> 1;
        std::uint64_t unknownAfter = 0; // a CR in the piece's last byte: its LF may come with the next piece
        if (valid == 64 && followedByText) {
            lfAfter |= std::uint64_t{p[64] == kLineFeed} << 63;
        } else if (!ended && !followedByText && valid > 0) {
            unknownAfter = m.cr & (std::uint64_t{1} << (valid - 1));
        }
        Edit(hot, p, at, valid, m, lfAfter, unknownAfter);
        s_.ended = ended;
        return valid;
    }

    void Edit(Hot& hot, const std::uint8_t* p, std::uint64_t at, unsigned valid, const BlockMasks& m,
              std::uint64_t lfAfter, std::uint64_t unknownAfter) {
        // Text is copied from here: the translated block, or the source itself when it is widened later.
        alignas(64) std::uint8_t translated[128];
        // The UTF-8 form is made from what this block writes, staged here, the open line's trailing
        // spaces first: they move from the output to be written again unless the line takes them back.
        // Like every output buffer, it starts after a byte that is not a space.
        alignas(64) std::uint8_t stagingArea[64 + kMaxLineBytes + 64 * 2 + 2 * 64];
        std::uint8_t* const staged = stagingArea + 64;
        stagingArea[63] = 0;
        const std::uint8_t* text = p;
        std::uint8_t* widenTo = hot.out;
        if constexpr (Utf8) {
            const std::size_t spaces = hot.skipping ? 0 : SpacesBefore(hot.out, KeptBefore(hot, at));
            widenTo -= spaces;
            std::memset(staged, kSpace, spaces);
            hot.out = staged + spaces;
        } else {
            isa_.TranslateBlock(p, translated);
            text = translated;
        }
        unsigned from = 0;
        // Where the open line reaches its 256th byte, if that is in this block before its first CR.
        if (const std::uint64_t limit = hot.lineStart + kMaxLineBytes;
            !hot.skipping && limit < at + valid && (m.cr == 0 || limit < at + static_cast<unsigned>(__builtin_ctzll(m.cr)))) {
            const unsigned cut = limit > at ? static_cast<unsigned>(limit - at) : 0;
            hot.out = Segment(hot, text, m.space, at, from, cut);
            hot.skipping = true;
            from = cut;
        }
        for (std::uint64_t crs = m.cr; crs != 0; crs &= crs - 1) {
            const auto e = static_cast<unsigned>(__builtin_ctzll(crs));
            if (hot.skipping) {
                hot.skipping = false;
            } else {
                hot.out = Segment(hot, text, m.space, at, from, e);
            }
            ++hot.lines;
            if (const std::uint64_t length = at + e - hot.lineStart; length > kMaxLineBytes) {
                CountCut(hot.lines, length);
            }
            const bool withLf = ((lfAfter | unknownAfter) >> e) & 1;
            std::memcpy(hot.out, withLf ? s_.ends.beforeLf : s_.ends.alone, 2);
            hot.out += withLf ? s_.ends.beforeLfLength : s_.ends.aloneLength;
            if ((unknownAfter >> e) & 1) {
                s_.crPending = true;
            }
            hot.lineStart = at + e + 1 + ((lfAfter >> e) & 1);
            from = e + 1;
        }
        if (!hot.skipping && from < valid) {
            Isa::Copy64(hot.out, text + from);
            hot.out += valid - from;
        }
        if constexpr (Utf8) {
            hot.out = isa_.Widen(widenTo, staged, static_cast<std::size_t>(hot.out - staged));
        }
    }

    // How many bytes of the open line were kept before position at: all of them, up to 255.
    [[gnu::always_inline]] static inline std::size_t KeptBefore(const Hot& hot, std::uint64_t at) {
        return at > hot.lineStart ? static_cast<std::size_t>(std::min<std::uint64_t>(at - hot.lineStart, kMaxLineBytes))
                                  : 0;
    }

    // Writes text[from, to) of the open line, which then ends or is cut there, without its trailing
    // spaces (those written before it too, when it is all spaces).
    [[gnu::always_inline]] static inline std::uint8_t* Segment(const Hot& hot, const std::uint8_t* text,
                                                               std::uint64_t spaces, std::uint64_t at, unsigned from,
                                                               unsigned to) {
        Isa::Copy64(hot.out, text + from);
        const unsigned run = TrailingSpaces(spaces, from, to);
        std::uint8_t* const end = hot.out + (to - from) - run;
        return run == to - from ? end - SpacesBefore(end, KeptBefore(hot, at + from)) : end;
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
