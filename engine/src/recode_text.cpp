// A text in memory goes through the same conversions as a file: fed to them in the pieces a file is
// read in, and collected from the same kind of output buffer.
#include "input_buffer.h"
#include "kernel.h"
#include "output.h"
#include "text_conversion.h"
#include "translation.h"

#include "kirlet/recode_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kirlet {

namespace detail {
const Kernel& UsableKernel(std::string_view name);
} // namespace detail

namespace {

// The text a piece at a time, each copied where the kernels may read past its end.
class PiecesOfText final : public detail::PieceSource {
public:
    explicit PiecesOfText(std::string_view text)
        : text_(text), piece_(detail::kPieceSize + 2 * detail::kOverrun) {}

    std::span<const std::uint8_t> Next() override {
        const std::size_t size = std::min(detail::kPieceSize, text_.size());
        std::memcpy(piece_.data(), text_.data(), size);
        text_.remove_prefix(size);
        return {piece_.data(), size};
    }

private:
    std::string_view text_;
    std::vector<std::uint8_t> piece_;
};

// Everything handed on is appended to a string.
class TextOutput final : public detail::Output {
public:
    TextOutput() {
        cursor = room_.data();
        limit = cursor + detail::kOutputBufferSize;
    }

    void Flush(std::size_t keep) override {
        const auto size = static_cast<std::size_t>(cursor - room_.data()) - keep;
        text_.append(reinterpret_cast<const char*>(room_.data()), size);
        std::memmove(room_.data(), room_.data() + size, keep);
        cursor = room_.data() + keep;
    }

    std::string Finish() {
        Flush(0);
        return std::move(text_);
    }

private:
    detail::OutputRoom room_;
    std::string text_;
};

} // namespace

std::string RecodeText(std::string_view text, const RecodeOptions& options, const std::string& name) {
    RecodeOptions quiet;
    quiet.encoding = options.encoding;
    quiet.lineEnd = options.lineEnd;
    quiet.from = options.from;
    RecodeStats stats;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (options.detect || options.from.automatic) {
        stats.detected = DetectEncoding(bytes);
    }
    stats.convertedFrom = options.from.automatic ? stats.detected->encoding : options.from.encoding;
    PiecesOfText pieces(text);
    const std::span<const std::uint8_t> first = pieces.Next();
    const detail::TextSource source{name, first, pieces};
    TextOutput output;
    const detail::Translation translation(CodeTable);
    detail::ConvertText(stats.convertedFrom, detail::UsableKernel(DefaultKernel()), translation, source,
                        output, quiet, stats);
    std::string converted = output.Finish();
    stats.bytesWritten = converted.size();
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return converted;
}

} // namespace kirlet
