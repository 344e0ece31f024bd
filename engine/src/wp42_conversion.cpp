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
    // What one byte of input may become at most: a CR on its own CR LF; a character three bytes of UTF-8.
    const std::size_t growth = state.utf8 ? 3 : 2;
    // The output buffer is filled to the brim: a piece goes in parts that fit in what room is left.
    constexpr std::size_t kSmallestPart = 4096;
    std::span<const std::uint8_t> piece = source.first;
    while (!piece.empty()) {
        const std::size_t pieceSize = piece.size();
        while (!piece.empty() && !state.ended) {
            auto room = static_cast<std::size_t>(output.limit - output.cursor);
            if (room < growth * std::min(kSmallestPart, piece.size()) + 2 * kOverrun) {
                output.Flush(TakeBackable(state, output.cursor));
                room = static_cast<std::size_t>(output.limit - output.cursor);
            }
            const std::size_t part = std::min(piece.size(), (room - 2 * kOverrun) / growth);
            if (state.keepCuts) {
                state.cuts.reserve(LineState::CutsPerPiece(part));
            }
            output.cursor = kernel.convertLines(translation, state, piece.data(), part, output.cursor).out;
            TellCuts(state, options);
            piece = piece.subspan(part);
        }
        stats.bytesRead += pieceSize;
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
        if (state.ended) {
            break; // nothing after the end-of-file mark belongs to the text
        }
        piece = source.rest.Next();
    }
    if (static_cast<std::size_t>(output.limit - output.cursor) < 2 * kOverrun) {
        output.Flush(TakeBackable(state, output.cursor));
    }
    output.cursor = FinishLines(state, output.cursor);
    TellCuts(state, options);
    stats.lines = state.lines;
    stats.cutLines = state.cutLines;
    stats.firstCutLine = state.firstCutLine;
}

void CopyUnchanged(TextSource source, Output& output, const RecodeOptions& options, RecodeStats& stats) {
    for (std::span<const std::uint8_t> piece = source.first; !piece.empty(); piece = source.rest.Next()) {
        output.Ensure(piece.size());
        std::copy(piece.begin(), piece.end(), output.cursor);
        output.cursor += piece.size();
        stats.bytesRead += piece.size();
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
    }
}

} // namespace kirlet::detail
