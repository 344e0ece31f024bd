#include "text_conversion.h"

#include <cstring>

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

// Makes each LF of the piece that does not follow a CR a CR, so that the line rules end a line there
// as at a CR LF. crBefore carries whether the byte before the piece was a CR. The piece is the
// reader's own buffer, which it fills again for the next one: it may be rewritten.
void LoneLfsToCrs(std::span<const std::uint8_t> piece, bool& crBefore) {
    auto* bytes = const_cast<std::uint8_t*>(piece.data());
    bool previousCr = crBefore;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kLineFeed && !previousCr) {
            bytes[i] = kCarriageReturn;
        }
        previousCr = b == kCarriageReturn;
    }
    crBefore = previousCr;
}

} // namespace

bool ReadsLfAsLineEnd(std::span<const std::uint8_t> first) {
    const auto* mark =
        static_cast<const std::uint8_t*>(std::memchr(first.data(), kEndOfFileMark, first.size()));
    const std::size_t text = mark != nullptr ? static_cast<std::size_t>(mark - first.data()) : first.size();
    return std::memchr(first.data(), kLineFeed, text) != nullptr &&
           std::memchr(first.data(), kCarriageReturn, text) == nullptr;
}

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
    stats.lfLineEnds = ReadsLfAsLineEnd(piece);
    bool crBefore = false;
    while (!piece.empty()) {
        const std::size_t pieceSize = piece.size();
        if (stats.lfLineEnds) {
            LoneLfsToCrs(piece, crBefore);
        }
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
