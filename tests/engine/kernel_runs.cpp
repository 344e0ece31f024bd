/*
 * Converts a text with one kernel and collects the output, the line counts and the cut lines for
 * comparison. RunKernel splits the text at the given cuts and again at the largest piece size,
 * while one LineState carries the unfinished line from piece to piece. CollectedOutput keeps its
 * buffer small and moves the bytes that may still be taken back to the front at each flush.
 */
#include "kernel_runs.h"

#include "output.h"

#include <cstring>

namespace kirlet::test {

namespace {

class CollectedOutput final : public detail::Output {
public:
    // Just what one piece of the sizes used here needs, so that nearly every piece flushes.
    static constexpr std::size_t kCapacity = 3 * 8192 + 2 * detail::kOverrun;

    // The byte before the room is not a space, as before every output buffer.
    CollectedOutput() : area_(1 + kCapacity + detail::kOverrun) {
        // limit lies kOverrun bytes before the end of the area, so a write that runs a little past
        // it stays inside the vector.
        cursor = room();
        limit = cursor + kCapacity;
    }

    // The last keep bytes are not final yet and stay in the buffer. With 100 bytes written and
    // keep 3, 97 go to the text, 3 move to the front, and the cursor stands behind them.
    void Flush(std::size_t keep) override {
        const auto size = static_cast<std::size_t>(cursor - room()) - keep;
        text_.append(reinterpret_cast<const char*>(room()), size);
        std::memmove(room(), room() + size, keep);
        // Scribble on the room, so that nothing relies on what was there.
        std::fill(area_.begin() + 1 + static_cast<std::ptrdiff_t>(keep), area_.end(), std::uint8_t{0xA5});
        cursor = room() + keep;
    }
    std::string Take() {
        Flush(0);
        return text_;
    }

private:
    std::uint8_t* room() { return area_.data() + 1; }

    std::vector<std::uint8_t> area_;
    std::string text_;
};

constexpr std::size_t kLargestPiece = 8192;

} // namespace

KernelRun RunKernel(const detail::Kernel& kernel, const detail::Translation& translation,
                    std::string_view text, const std::vector<std::size_t>& cuts, bool utf8, bool lf) {
    detail::LineState state;
    state.utf8 = utf8;
    state.ends = lf ? detail::kLfEnds : detail::kCrLfEnds;
    state.keepCuts = true;
    CollectedOutput output;
    KernelRun run;
    std::size_t from = 0;
    // One round more than there are cuts: the last runs to the end of the text. Cuts must ascend;
    // a cut of 3 in 10 bytes gives 0 to 3 and 3 to 10.
    for (std::size_t i = 0; i <= cuts.size() && !state.ended; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        for (std::size_t at = from; at < to && !state.ended; at += kLargestPiece) {
            const std::size_t size = std::min(kLargestPiece, to - at);
            std::vector<std::uint8_t> piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                                            text.begin() + static_cast<std::ptrdiff_t>(at + size));
            // Line ends, spaces and end marks follow the piece, so a kernel that took them for
            // text would change the result.
            for (std::size_t s = 0; s < 2 * detail::kOverrun; ++s) {
                piece.push_back(static_cast<std::uint8_t>("\n \r\x1A"[s % 4]));
            }
            // A byte can widen to three in UTF-8, hence the factor.
            if (static_cast<std::size_t>(output.limit - output.cursor) < 3 * size + 2 * detail::kOverrun) {
                output.Flush(detail::TakeBackable(state, output.cursor));
            }
            state.cuts.reserve(state.cuts.size() + detail::LineState::CutsPerPiece(size));
            output.cursor = kernel.convertLines(translation, state, piece.data(), size, output.cursor).out;
        }
        from = to;
    }
    if (static_cast<std::size_t>(output.limit - output.cursor) < 2 * detail::kOverrun) {
        output.Flush(detail::TakeBackable(state, output.cursor));
    }
    output.cursor = detail::FinishLines(state, output.cursor);
    run.output = output.Take();
    run.lines = state.lines;
    run.cutLines = state.cutLines;
    run.firstCutLine = state.firstCutLine;
    run.cuts = state.cuts;
    return run;
}

// A kernel the processor does not support must not be run at all, so it is left out here.
std::vector<const detail::Kernel*> SupportedKernelList() {
    std::vector<const detail::Kernel*> kernels;
    for (const detail::Kernel* kernel : detail::AllKernels()) {
        if (kernel->supported()) {
            kernels.push_back(kernel);
        }
    }
    return kernels;
}

} // namespace kirlet::test
