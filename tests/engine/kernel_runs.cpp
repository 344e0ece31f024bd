#include "kernel_runs.h"

#include "output.h"

namespace kirlet::test {

namespace {

class CollectedOutput final : public detail::Output {
public:
    // Just what one piece of the sizes used here needs, so that nearly every piece flushes.
    static constexpr std::size_t kCapacity = 3 * 8192 + 2 * detail::kOverrun;

    CollectedOutput() : room_(kCapacity + detail::kOverrun) {
        cursor = room_.data();
        limit = cursor + kCapacity;
    }

    void Flush(std::size_t keep) override {
        const auto size = static_cast<std::size_t>(cursor - room_.data()) - keep;
        text_.append(reinterpret_cast<const char*>(room_.data()), size);
        std::copy(room_.begin() + static_cast<std::ptrdiff_t>(size),
                  room_.begin() + static_cast<std::ptrdiff_t>(size + keep), room_.begin());
        // Scribble on the room, so that nothing relies on what was there.
        std::fill(room_.begin() + static_cast<std::ptrdiff_t>(keep), room_.end(), std::uint8_t{0xA5});
        cursor = room_.data() + keep;
    }
    std::string Take() {
        Flush(0);
        return text_;
    }

private:
    std::vector<std::uint8_t> room_;
    std::string text_;
};

constexpr std::size_t kLargestPiece = 8192;

} // namespace

KernelRun RunKernel(const detail::Kernel& kernel, const detail::Translation& translation, std::string_view text,
                    const std::vector<std::size_t>& cuts, bool utf8, bool lf) {
    detail::LineState state;
    state.utf8 = utf8;
    state.ends = lf ? detail::kLfEnds : detail::kCrLfEnds;
    state.keepCuts = true;
    CollectedOutput output;
    KernelRun run;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size() && !state.ended; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        for (std::size_t at = from; at < to && !state.ended; at += kLargestPiece) {
            const std::size_t size = std::min(kLargestPiece, to - at);
            std::vector<std::uint8_t> piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                                            text.begin() + static_cast<std::ptrdiff_t>(at + size));
            for (std::size_t s = 0; s < 2 * detail::kOverrun; ++s) {
                piece.push_back(static_cast<std::uint8_t>("\n \r\x1A"[s % 4]));
            }
            output.Ensure(3 * size + 2 * detail::kOverrun, state.pending);
            state.cuts.reserve(state.cuts.size() + detail::LineState::CutsPerPiece(size));
            output.cursor = kernel.convertLines(translation, state, piece.data(), size, output.cursor).out;
        }
        from = to;
    }
    output.Ensure(2 * detail::kOverrun, state.pending);
    output.cursor = detail::FinishLines(state, output.cursor);
    run.output = output.Take();
    run.lines = state.lines;
    run.cutLines = state.cutLines;
    run.firstCutLine = state.firstCutLine;
    run.cuts = state.cuts;
    return run;
}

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
