/*
 * Closes the text once input ends: a pending CR is settled first, then an open last line is ended
 * after its trailing spaces, already in the output, are counted and taken back.
 */
#include "line_state.h"

#include <algorithm>
#include <cstring>

namespace kirlet::detail {

std::size_t TakeBackable(const LineState& state, const std::uint8_t* out) {
    if (state.skipping || state.position <= state.lineStart) {
        return 0;
    }
    // Keeps the backward scan inside the open line.
    const auto kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(state.position - state.lineStart, kMaxLineBytes));
    std::size_t n = 0;
    while (n < kept && out[-1 - static_cast<std::ptrdiff_t>(n)] == kSpace) {
        ++n;
    }
    return n;
}

std::uint8_t* FinishLines(LineState& state, std::uint8_t* out) {
    if (state.crPending) {
        state.crPending = false;
        *out++ = kLineFeed; // the last CR stood alone
    }
    if (state.position > state.lineStart) {
        out -= TakeBackable(state, out);
        CountLine(state, state.position - state.lineStart);
        // Copies two bytes even when aloneLength is 1.
        std::memcpy(out, state.ends.alone, 2);
        out += state.ends.aloneLength;
        state.lineStart = state.position;
        state.skipping = false;
    }
    return out;
}

} // namespace kirlet::detail
