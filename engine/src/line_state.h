#pragma once
// What converting by the old editor's line rules carries from one piece of input to the next.
//
// The rules: a line ends at CR, and an LF right after the CR belongs to the line end; at most the first
// 255 bytes of a line are kept; trailing spaces of what is kept go; every line is written with the
// chosen line end; the text ends at the first 0x1A, or at the end of the input, where a last line
// without a line end is written too.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirlet::detail {

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
inline constexpr std::uint8_t kSpace = 0x20;

// Bytes of a line beyond this are not kept.
inline constexpr std::size_t kMaxLineBytes = 255;

struct CutLine {
    std::uint64_t line;   // 1-based
    std::uint64_t length; // all of its bytes
};

// How a source line end is written. A CR of the source becomes either whole (a CR on its own, as
// CR LF or LF) or the first part of what it and the LF after it become, the LF being copied as the
// text is.
struct LineEndForm {
    std::uint8_t alone[2];
    std::uint8_t aloneLength;
    std::uint8_t beforeLf[2];
    std::uint8_t beforeLfLength;
};

inline constexpr LineEndForm kCrLfEnds{{kCarriageReturn, kLineFeed}, 2, {kCarriageReturn, 0}, 1};
inline constexpr LineEndForm kLfEnds{{kLineFeed, 0}, 1, {0, 0}, 0};

struct LineState {
    LineEndForm ends = kCrLfEnds;
    bool utf8 = false;     // write UTF-8, else Windows-1251
    bool keepCuts = false; // list cut lines in cuts, not only count them

    std::uint64_t position = 0;  // of the next byte of input, counted from the start of the text
    std::uint64_t lineStart = 0; // where the open line starts
    bool skipping = false;       // past the 255 bytes of the open line: nothing more of it is written
    bool crPending = false;      // the last piece ended with a CR: an LF may still follow it
    bool lastSpace = false;      // the byte before position was a space
    bool ended = false;          // the 0x1A was found

    std::uint64_t lines = 0;
    std::uint64_t cutLines = 0;
    std::uint64_t firstCutLine = 0;
    // With keepCuts: the cut lines ended since the owner last emptied it. Reserve
    // CutsPerPiece(size) before each piece; the kernels never grow it.
    std::vector<CutLine> cuts;

    static std::size_t CutsPerPiece(std::size_t size) { return size / (kMaxLineBytes + 1) + 2; }
};

struct PieceResult {
    std::uint8_t* out;    // the end of what was written
    std::size_t consumed; // bytes of the piece that belong to the text (all of them, unless a 0x1A came)
};

// Counts a line of length bytes that ended just now, number state.lines.
inline void CountLine(LineState& state, std::uint64_t length) {
    ++state.lines;
    if (length > kMaxLineBytes) {
        ++state.cutLines;
        if (state.firstCutLine == 0) {
            state.firstCutLine = state.lines;
        }
        if (state.keepCuts) {
            state.cuts.push_back(CutLine{state.lines, length});
        }
    }
}

// How many of the last bytes written before out are trailing spaces of the open line, which it may
// still take back: an output buffer that is flushed keeps them.
std::size_t TakeBackable(const LineState& state, const std::uint8_t* out);

// The input has ended: the LF of a last CR, and a last line without a line end. out has room for
// kOverrun bytes. Answers the end of what was written.
std::uint8_t* FinishLines(LineState& state, std::uint8_t* out);

} // namespace kirlet::detail
