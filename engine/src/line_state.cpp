#include "line_state.h"

#include <cstring>

namespace kirlet::detail {

std::uint8_t* FinishLines(LineState& state, std::uint8_t* out) {
    if (state.crPending) {
        state.crPending = false;
        *out++ = kLineFeed; // the last CR stood alone
    }
    if (state.position > state.lineStart) {
        if (!state.skipping) {
            out -= state.pending;
        }
        CountLine(state, state.position - state.lineStart);
        std::memcpy(out, state.ends.alone, 2);
        out += state.ends.aloneLength;
        state.lineStart = state.position;
        state.pending = 0;
        state.skipping = false;
    }
    return out;
}

} // namespace kirlet::detail
