#include "text_conversion.h"

namespace kirlet::detail {

namespace {

void TellCuts(LineState& state, const RecodeOptions& options) {
    if (state.keepCuts) {
        for (const CutLine& cut : state.cuts) {
            options.cutLine(cut.line, cut.length);
        }
        state.cuts.clear();
    }
}

} // namespace

LineState StartingLineState(const RecodeOptions& options) {
    LineState state;
    state.ends = options.lineEnd == LineEnd::Lf ? kLfEnds : kCrLfEnds;
    state.utf8 = options.encoding == OutputEncoding::Utf8;
    state.keepCuts = static_cast<bool>(options.cutLine);
    return state;
}

void ConvertWp42(const Kernel& kernel, const Translation& translation, TextSource source, Output& output,
                 const RecodeOptions& options, RecodeStats& stats) {
    LineState state = StartingLineState(options);
    std::span<const std::uint8_t> piece = source.first;
    while (!piece.empty()) {
        output.Ensure(3 * piece.size() + 2 * kOverrun, state.pending);
        if (state.keepCuts) {
            state.cuts.reserve(LineState::CutsPerPiece(piece.size()));
        }
        output.cursor = kernel.convertLines(translation, state, piece.data(), piece.size(), output.cursor).out;
        TellCuts(state, options);
        stats.bytesRead += piece.size();
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
        if (state.ended) {
            break; // nothing after the end-of-file mark belongs to the text
        }
        piece = source.input.Read(source.fd, source.name);
    }
    output.Ensure(2 * kOverrun, state.pending);
    output.cursor = FinishLines(state, output.cursor);
    TellCuts(state, options);
    stats.lines = state.lines;
    stats.cutLines = state.cutLines;
    stats.firstCutLine = state.firstCutLine;
}

void CopyUnchanged(TextSource source, Output& output, const RecodeOptions& options, RecodeStats& stats) {
    for (std::span<const std::uint8_t> piece = source.first; !piece.empty();
         piece = source.input.Read(source.fd, source.name)) {
        output.Ensure(piece.size(), 0);
        std::copy(piece.begin(), piece.end(), output.cursor);
        output.cursor += piece.size();
        stats.bytesRead += piece.size();
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
    }
}

} // namespace kirlet::detail
