#pragma once
// The line rules over blocks of 64 bytes, shared by every kernel. Each kernel's file includes this
// with its own instruction set and instantiates ConvertLines with an Isa that gives:
//   static BlockMasks Classify(const std::uint8_t* p);                                 64 bytes at p
//   static void TranslateBlock(const Translation&, const std::uint8_t* src, std::uint8_t* dst); 64 bytes
//   static std::uint8_t* Widen(const Translation&, std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
//   static void Copy64(std::uint8_t* dst, const std::uint8_t* src);
// Everything here has internal linkage, because each kernel is compiled for its own instruction set.
//
// Most blocks of most texts need no edit: their lines end in CR LF with no space before the CR, and no
// line grows past 255 bytes. Such a block is translated (or widened) in one go. A block with an edit
// is written segment by segment: the text between two edits is copied, trailing spaces are taken
// back, line ends are written, the tail of a cut line is dropped.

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

template <typename Isa, bool Utf8> class BlockLoop {
public:
    BlockLoop(const Translation& t, LineState& s) : t_(t), s_(s), pending_(s.pending) {}

    PieceResult Run(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
        if (s_.crPending && size > 0) {
            s_.crPending = false;
            if (in[0] == kLineFeed) {
                ++s_.lineStart; // the LF of the last piece's CR; it is copied with the text
            } else {
                *out++ = kLineFeed; // the CR stood alone
            }
        }
        const std::uint64_t base = s_.position;
        std::size_t consumed = size;
        bool previousSpace = s_.lastSpace;
        for (std::size_t b = 0; b < size; b += 64) {
            const std::uint8_t* const p = in + b;
            BlockMasks m = Isa::Classify(p);
            auto valid = static_cast<unsigned>(std::min<std::size_t>(64, size - b));
            bool last = false;
            if (const std::uint64_t eof = m.eof & Below(valid); eof != 0) {
                valid = static_cast<unsigned>(__builtin_ctzll(eof));
                consumed = b + valid;
                last = true;
            }
            const std::uint64_t keep = Below(valid);
            m.cr &= keep;
            m.lf &= keep;
            m.space &= keep;
            // Whether the byte after each is an LF; for the last byte of a full block, the next block's first.
            std::uint64_t lfAfter = m.lf >> 1;
            std::uint64_t unknownAfter = 0; // a CR in the piece's last byte: its LF may come in the next piece
            if (valid == 64 && b + 64 < size) {
                lfAfter |= std::uint64_t{p[64] == kLineFeed} << 63;
            } else if (!last && valid > 0) {
                unknownAfter = m.cr & (std::uint64_t{1} << (valid - 1));
            }
            out = Block(p, base + b, valid, m, lfAfter, unknownAfter, previousSpace, out);
            previousSpace = valid > 0 ? ((m.space >> (valid - 1)) & 1) != 0 : previousSpace;
            if (last) {
                s_.ended = true;
                break;
            }
        }
        s_.position = base + consumed;
        s_.lastSpace = previousSpace;
        s_.pending = pending_;
        return PieceResult{out, consumed};
    }

private:
    [[gnu::always_inline]] inline std::uint8_t* Block(const std::uint8_t* p, std::uint64_t at, unsigned valid,
                                                      const BlockMasks& m, std::uint64_t lfAfter,
                                                      std::uint64_t unknownAfter, bool previousSpace,
                                                      std::uint8_t* out) {
        // Where the open line reaches its 256th byte, if that is in this block before its first CR.
        unsigned cut = 64;
        if (!s_.skipping) {
            const std::uint64_t limit = s_.lineStart + kMaxLineBytes;
            if (limit < at + valid) {
                const unsigned c = limit > at ? static_cast<unsigned>(limit - at) : 0;
                if (m.cr == 0 || static_cast<unsigned>(__builtin_ctzll(m.cr)) > c) {
                    cut = c;
                }
            }
        }
        const std::uint64_t spaceBefore = (m.space << 1) | std::uint64_t{previousSpace};
        const std::uint64_t alone = m.cr & ~lfAfter;
        const bool lfEnds = s_.ends.beforeLfLength == 0; // every CR is an edit then
        const bool edits = s_.skipping || cut < 64 || ((m.cr & spaceBefore) | alone) != 0 || (lfEnds && m.cr != 0);
        if (!edits) [[likely]] {
            if constexpr (Utf8) {
                out = Isa::Widen(t_, out, p, valid);
            } else {
                Isa::TranslateBlock(t_, p, out);
                out += valid;
            }
            if (m.cr != 0) {
                s_.lines += static_cast<unsigned>(__builtin_popcountll(m.cr));
                s_.lineStart = at + (63 - static_cast<unsigned>(__builtin_clzll(m.cr))) + 2;
                pending_ = 0;
            }
            KeepPending(m.space, s_.lineStart > at ? static_cast<unsigned>(s_.lineStart - at) : 0, valid);
            return out;
        }
        return EditedBlock(p, at, valid, m, lfAfter, unknownAfter, cut, out);
    }

    // Trailing spaces at the end of [from, valid) become the pending ones.
    [[gnu::always_inline]] inline void KeepPending(std::uint64_t spaces, unsigned from, unsigned valid) {
        if (from >= valid) {
            return;
        }
        const unsigned run = TrailingSpaces(spaces, from, valid);
        pending_ = run == valid - from ? pending_ + run : run;
    }

    std::uint8_t* EditedBlock(const std::uint8_t* p, std::uint64_t at, unsigned valid, const BlockMasks& m,
                              std::uint64_t lfAfter, std::uint64_t unknownAfter, unsigned cut, std::uint8_t* out) {
        // Text is copied from here: the translated block, or the source itself when it is widened later.
        alignas(64) std::uint8_t translated[128];
        // The UTF-8 form is made from what this block writes, staged here, the pending spaces first.
        alignas(64) std::uint8_t staged[kMaxLineBytes + 64 * 2 + 2 * 64];
        const std::uint8_t* text = p;
        std::uint8_t* to = out;
        if constexpr (Utf8) {
            out -= pending_;
            std::memset(staged, kSpace, pending_);
            to = staged + pending_;
        } else {
            Isa::TranslateBlock(t_, p, translated);
            text = translated;
        }
        unsigned from = 0;
        if (cut < 64) {
            to = Segment(text, m.space, from, cut, to);
            s_.skipping = true;
            pending_ = 0;
        }
        for (std::uint64_t crs = m.cr; crs != 0; crs &= crs - 1) {
            const auto e = static_cast<unsigned>(__builtin_ctzll(crs));
            if (s_.skipping) {
                s_.skipping = false;
            } else {
                to = Segment(text, m.space, from, e, to);
            }
            CountLine(s_, at + e - s_.lineStart);
            const bool withLf = ((lfAfter | unknownAfter) >> e) & 1;
            std::memcpy(to, withLf ? s_.ends.beforeLf : s_.ends.alone, 2);
            to += withLf ? s_.ends.beforeLfLength : s_.ends.aloneLength;
            s_.crPending = ((unknownAfter >> e) & 1) != 0;
            s_.lineStart = at + e + 1 + (((lfAfter >> e) & 1) != 0 ? 1 : 0);
            pending_ = 0;
            from = e + 1;
        }
        if (!s_.skipping && from < valid) {
            Isa::Copy64(to, text + from);
            to += valid - from;
            KeepPending(m.space, from, valid);
        }
        if constexpr (Utf8) {
            return Isa::Widen(t_, out, staged, static_cast<std::size_t>(to - staged));
        } else {
            return to;
        }
    }

    // Writes text[from, to) of the open line, which then ends or is cut there, without its trailing
    // spaces (those written before it too, when it is all spaces).
    [[gnu::always_inline]] inline std::uint8_t* Segment(const std::uint8_t* text, std::uint64_t spaces,
                                                        unsigned from, unsigned to, std::uint8_t* out) {
        Isa::Copy64(out, text + from);
        const unsigned run = TrailingSpaces(spaces, from, to);
        out += to - from;
        return out - (run == to - from ? run + pending_ : run);
    }

    const Translation& t_;
    LineState& s_;
    std::uint32_t pending_;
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
