#include "async_writer.h"
#include "destination_file.h"
#include "input_reader.h"
#include "kernels.h"
#include "line_converter.h"
#include "translator.h"
#include "utf8_output.h"

#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "kirlet/source_file.h"

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {

namespace {

// Reading a file while writing it would eat the text: refuse to.
void RefuseSameFile(int inputFd, int outputFd, const std::string& outputName) {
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
    static constexpr std::size_t kSize = 256 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t counted_ = 0;
};

} // namespace

struct Recoder::Parts {
    explicit Parts(detail::TranslateKernel k) : kernel(k), translator(CodeTable, k) {}
    detail::TranslateKernel kernel;
    detail::Translator translator;

    template <typename Sink>
    RecodeStats Convert(int inputFd, const std::string& inputName, Sink& sink, const RecodeOptions& options) {
        ::posix_fadvise(inputFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        detail::InputReader reader(inputFd, inputName, detail::LineConverter::kInputSlack);
        std::optional<detail::Utf8Output> utf8;
        detail::OutputBuffer& output =
            options.encoding == OutputEncoding::Utf8 ? utf8.emplace(sink) : static_cast<detail::OutputBuffer&>(sink);
        detail::LineConverter converter(translator, output, nullptr);
        if (options.cutLine) {
            converter.SetCutLineHandler(&options.cutLine);
        }
        RecodeStats stats;
        bool first = true;
        for (;;) {
            const std::span<const std::uint8_t> piece = reader.Next();
            if (piece.empty()) {
                break;
            }
            if (first && options.detect) {
                stats.detected = DetectEncoding(piece);
            }
            first = false;
            stats.bytesRead += piece.size();
            const auto* mark =
                static_cast<const std::uint8_t*>(std::memchr(piece.data(), detail::kEndOfFileMark, piece.size()));
            converter.Feed(piece.data(), mark != nullptr ? static_cast<std::size_t>(mark - piece.data()) : piece.size());
            if (options.progress) {
                options.progress(stats.bytesRead);
            }
            if (mark != nullptr) {
                break;
            }
        }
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
};

EncodingError::EncodingError(std::string path, std::uint64_t line)
    : std::runtime_error("character not representable"), path_(std::move(path)), line_(line) {}

Recoder::Recoder(std::string_view kernel) : parts_(std::make_unique<Parts>(detail::KernelByName(kernel))) {}
Recoder::~Recoder() = default;

std::string_view Recoder::kernel() const { return detail::KernelName(parts_->kernel); }

bool Recoder::RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options) {
    struct stat sourceStatus {};
    UniqueFd input;
    if (!source.empty()) {
        input = OpenSource(source, &sourceStatus);
        if (!input) {
            return false;
        }
    }
    detail::DestinationFile output(destination, input ? &sourceStatus : nullptr);
    RecodeStats stats;
    if (input) {
        stats = RecodeStream(input.get(), output.fd(), source, destination, options);
    }
    const bool keepTime = input && options.keepModificationTime;
    input.reset();
    output.Commit(keepTime ? &sourceStatus.st_mtim : nullptr);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return true;
}

RecodeStats Recoder::RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                                  const std::string& outputName, const RecodeOptions& options) {
    RefuseSameFile(inputFd, outputFd, outputName);
    detail::AsyncWriter writer(outputFd, outputName);
    RecodeStats stats = parts_->Convert(inputFd, inputName, writer, options);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return stats;
}

RecodeStats Recoder::InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options) {
    DiscardingOutput sink;
    RecodeStats stats = parts_->Convert(inputFd, inputName, sink, options);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return stats;
}

bool RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options) {
    return Recoder().RecodeFile(source, destination, options);
}

RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName, const std::string& outputName,
                         const RecodeOptions& options) {
    return Recoder().RecodeStream(inputFd, outputFd, inputName, outputName, options);
}

RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options) {
    return Recoder().InspectStream(inputFd, inputName, options);
}

} // namespace kirlet
