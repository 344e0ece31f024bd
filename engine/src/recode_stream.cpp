/*
 * Converts a descriptor's text line by line into a sink, either a writer on another descriptor or
 * one that only counts. Pieces go from the reader through the line converter, then through a UTF-8
 * stage if that encoding is asked for, and end in the sink. Because stages hold text back, they
 * have to be finished in that same order.
 */
#include "input_reader.h"
#include "async_writer.h"
#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "line_converter.h"
#include "kirlet/recode.h"
#include "translator.h"
#include "utf8_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {

namespace {

// Reading a file while writing it would eat the text: refuse to.
void RefuseSameFile(int inputFd, int outputFd, const std::string& outputName) {
    // Device and inode together identify a file whatever name it was opened by. Only regular files
    // are refused, so a terminal may be both input and output. If either fstat fails, the
    // conversion goes ahead.
    struct stat in {};
    struct stat out {};
    if (::fstat(inputFd, &in) == 0 && ::fstat(outputFd, &out) == 0 && S_ISREG(in.st_mode) &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        throw IoError(kAccessDenied, outputName);
    }
}

// Counts what would be written and forgets it.
class DiscardingOutput final : public detail::OutputBuffer {
public:
    DiscardingOutput() : buffer_(std::make_unique<std::uint8_t[]>(kSize + detail::Translator::kOverrun)) { Flush(); }

    void Flush() override {
        counted_ += static_cast<std::uint64_t>(cursor - buffer_.get());
        cursor = buffer_.get();
        limit = cursor + kSize;
    }
    void Finish() { Flush(); }
    std::uint64_t bytesSubmitted() const { return counted_; }

private:
    // Like the writer's buffers: big enough for what the UTF-8 stage hands on at once.
    static constexpr std::size_t kSize = 256 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t counted_ = 0;
};

// Reads inputFd up to its end or the first 0x1A and writes the converted text into sink, which is
// finished afterwards.
template <typename Sink>
RecodeStats Convert(int inputFd, const std::string& inputName, Sink& sink, const RecodeOptions& options) {
    ::posix_fadvise(inputFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const detail::Translator translator(CodeTable);
    detail::InputReader reader(inputFd, inputName, detail::LineConverter::kInputSlack);
    std::optional<detail::Utf8Output> utf8;
    // Without the UTF-8 stage the converter writes straight into the sink. The converter is also
    // given pointers into options, so options must outlive it.
    detail::OutputBuffer& output =
        options.encoding == OutputEncoding::Utf8 ? utf8.emplace(sink) : static_cast<detail::OutputBuffer&>(sink);
    const std::function<void()>* afterEachLine = options.processMessages ? &options.processMessages : nullptr;
    detail::LineConverter converter(translator, output, afterEachLine);
    if (options.cutLine) {
        converter.SetCutLineHandler(&options.cutLine);
    }

    RecodeStats stats;
    for (;;) {
        const std::span<const std::uint8_t> piece = reader.Next();
        if (piece.empty()) {
            break;
        }
        // The whole piece counts as read even when the mark cuts it short: with a mark at index
        // 300 of 1000 bytes, bytesRead grows by 1000 but the converter is fed 300.
        stats.bytesRead += piece.size();
        const auto* mark = static_cast<const std::uint8_t*>(std::memchr(piece.data(), detail::kEndOfFileMark, piece.size()));
        converter.Feed(piece.data(), mark != nullptr ? static_cast<std::size_t>(mark - piece.data()) : piece.size());
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
        if (mark != nullptr) {
            break; // nothing after the end-of-file mark belongs to the text
        }
    }
    // The converter's last output must reach the UTF-8 stage before that is drained, and the
    // drained bytes must reach the sink before it finishes. Otherwise the end of the text would be
    // lost.
    converter.Finish();
    if (utf8) {
        utf8->Drain();
    }
    sink.Finish();

    stats.lines = converter.lines();
    stats.cutLines = converter.cutLines();
    stats.firstCutLine = converter.firstCutLine();
    stats.bytesWritten = sink.bytesSubmitted();
    return stats;
}

} // namespace

RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName, const std::string& outputName,
                         const RecodeOptions& options) {
    RefuseSameFile(inputFd, outputFd, outputName);
    detail::AsyncWriter writer(outputFd, outputName);
    return Convert(inputFd, inputName, writer, options);
}

RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options) {
    // The same conversion runs in full, so the progress, message and cut-line callbacks in options
    // still take effect.
    DiscardingOutput sink;
    return Convert(inputFd, inputName, sink, options);
}

} // namespace kirlet
