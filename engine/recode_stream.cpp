/*
 * Converts one open descriptor into another as a pipeline: the reader hands out pieces of input,
 * the converter turns them into output lines, and the writer takes those to the output. The loop
 * ends at the end of the input or at the first end-of-file mark. The figures returned are gathered
 * after both ends have finished, so a failure throws instead of giving partial ones.
 */
#include "input_reader.h"
#include "async_writer.h"
#include "code_table.h"
#include "io_error.h"
#include "line_converter.h"
#include "recode.h"
#include "translator.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {

namespace {

// Reading a file while writing it would eat the text: refuse to.
void RefuseSameFile(int inputFd, int outputFd, const std::string& outputName) {
    struct stat in {};
    struct stat out {};
    // Device and inode tell the same file under any name or hard link. Only regular files are
    // refused: a terminal may well be both input and output.
    if (::fstat(inputFd, &in) == 0 && ::fstat(outputFd, &out) == 0 && S_ISREG(in.st_mode) &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        throw IoError(kAccessDenied, outputName);
    }
}

} // namespace

RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName, const std::string& outputName,
                         const RecodeOptions& options) {
    RefuseSameFile(inputFd, outputFd, outputName);
    ::posix_fadvise(inputFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const detail::Translator translator(CodeTable);
    detail::InputReader reader(inputFd, inputName, detail::LineConverter::kInputSlack);
    detail::AsyncWriter writer(outputFd, outputName);
    const std::function<void()>* afterEachLine = options.processMessages ? &options.processMessages : nullptr;
    detail::LineConverter converter(translator, writer, afterEachLine);

    RecodeStats stats;
    for (;;) {
        const std::span<const std::uint8_t> piece = reader.Next();
        if (piece.empty()) {
            break;
        }
        // Counts the whole piece, even when a mark cuts it: 100 bytes with the mark at offset 40
        // add 100 here, while 40 are fed.
        stats.bytesRead += piece.size();
        const auto* mark = static_cast<const std::uint8_t*>(std::memchr(piece.data(), detail::kEndOfFileMark, piece.size()));
        converter.Feed(piece.data(), mark != nullptr ? static_cast<std::size_t>(mark - piece.data()) : piece.size());
        if (mark != nullptr) {
            break; // nothing after the end-of-file mark belongs to the text
        }
    }
    // The converter must finish first, since it may still hand the writer output for a last line
    // without a line end.
    converter.Finish();
    writer.Finish();

    stats.lines = converter.lines();
    stats.cutLines = converter.cutLines();
    stats.firstCutLine = converter.firstCutLine();
    stats.bytesWritten = writer.bytesSubmitted();
    return stats;
}

} // namespace kirlet
