/*
 * Runs whole conversions between files or descriptors, keeping buffers, threads' state and the
 * writer in one Recoder for reuse. A file conversion plans its destination, converts into that
 * destination's descriptor and then commits it. The conversion to a descriptor first tries several
 * threads and, if that declines, goes piece by piece through the writer. Encoding detection and
 * the source checks come before any converted text is written. The working state has no lock, so
 * one Recoder must not run two conversions at once.
 */
#include "destination_file.h"
#include "detect_text.h"
#include "discarding_output.h"
#include "input_buffer.h"
#include "kernel.h"
#include "output_space.h"
#include "parallel_conversion.h"
#include "read_ahead.h"
#include "text_conversion.h"
#include "translation.h"
#include "writer.h"

#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "kirlet/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kirlet {

namespace detail {
const Kernel& UsableKernel(std::string_view name);
} // namespace detail

namespace {

// Files smaller than this are read as they are converted: a thread to read ahead costs more.
constexpr off_t kReadAheadMinimum = 1 << 20;

// About how much a large regular source becomes: room is made for that much ahead. 0 for the rest,
// which are small or of unknown size.
std::uint64_t ExpectedOutput(int inputFd, const RecodeOptions& options) {
    struct stat status {};
    // This fails on a pipe, which gives 0. On a file it makes the estimate cover only what is left
    // to read: 5 MiB standing at 1 MiB gives 4 MiB, or 8 MiB for UTF-8 output.
    const off_t at = ::lseek(inputFd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(inputFd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size - at < kReadAheadMinimum) {
        return 0;
    }
    // Russian text in UTF-8 takes nearly two bytes a letter.
    const auto size = static_cast<std::uint64_t>(status.st_size - at);
    return options.encoding == OutputEncoding::Utf8 ? 2 * size : size;
}

// Reading a file while writing it would eat the text: refuse to.
void RefuseSameFile(int inputFd, int outputFd, const std::string& outputName) {
    struct stat in {};
    struct stat out {};
    // Only regular files are compared, so one terminal may serve as both ends. A failed fstat
    // refuses nothing.
    if (::fstat(inputFd, &in) == 0 && ::fstat(outputFd, &out) == 0 && S_ISREG(in.st_mode) &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        ThrowRefusal(Refusal::SameFile, outputName);
    }
}

} // namespace

// The message names neither the file nor the place; whoever reports the error has to add them from
// the stored path, line, column and offset.
EncodingError::EncodingError(std::string path, Kind kind, Encoding from, std::uint64_t line,
                             std::uint64_t column, std::uint64_t offset)
    : std::runtime_error(kind == Kind::Unmappable ? "a character that the output encoding cannot hold"
                                                  : "bytes that are no character of the source's encoding"),
      path_(std::move(path)), kind_(kind), from_(from), line_(line), column_(column), offset_(offset) {}

SourceRefused::SourceRefused(std::string path, const Detection& detected)
    : std::runtime_error("the source is not converted: " + std::string(EncodingName(detected.encoding))),
      path_(std::move(path)), detected_(detected) {}

// With automatic detection readAs equals found, so the otherEncodings check can never refuse. With
// a fixed encoding it refuses any other finding but ASCII, including Binary and Unknown, even when
// their own checks are off.
bool Refuses(const SourceChecks& checks, const SourceEncoding& from, const Detection& detected) {
    const Encoding found = detected.encoding;
    const Encoding readAs = from.automatic ? found : from.encoding;
    return (checks.binary && found == Encoding::Binary) || (checks.unknown && found == Encoding::Unknown) ||
           (checks.otherEncodings && found != readAs && found != Encoding::Ascii);
}

// Holds what outlives a single conversion. The kernel is kept by reference and must live as long
// as the Recoder.
struct Recoder::Parts {
    explicit Parts(const detail::Kernel& k)
        : kernel(k), translation(CodeTable), names(std::random_device{}()) {}

    const detail::Kernel& kernel;
    const detail::Translation translation;
    detail::InputBuffer input;
    detail::ReadAhead readAhead;
    detail::Writer writer;
    std::minstd_rand names; // of temporary files

    // Reads inputFd to its end (or the text's) and converts it into output. The first piece is read
    // whole: what the source is, and its line ends, are told from it.
    RecodeStats Convert(int inputFd, const std::string& inputName, detail::Output& output,
                        const RecodeOptions& options) {
        RecodeStats stats;
        const std::span<const std::uint8_t> first = input.ReadFull(inputFd, inputName);
        // Automatic choice is part of this condition, so detected is set wherever it is
        // dereferenced below.
        if (options.detect || options.from.automatic || options.checks.Any()) {
            stats.detected = DetectEncodingOf(inputFd, first, inputName);
            if (Refuses(options.checks, options.from, *stats.detected)) {
                throw SourceRefused(inputName, *stats.detected);
            }
        }
        stats.convertedFrom = options.from.automatic ? stats.detected->encoding : options.from.encoding;
        // A large file is read ahead on a thread of its own, so that this one only converts.
        detail::PiecesAsked asked(input, inputFd, inputName);
        detail::PieceSource* rest = &asked;
        struct stat status {};
        // A first piece that is not full means the input has ended, leaving nothing to read ahead.
        // Start comes last, so a thread is begun only when the other conditions hold; if it cannot
        // be, the pieces are still read on this thread. The reader fills slots of its own and
        // leaves the first piece intact.
        if (first.size() == detail::kPieceSize && ::fstat(inputFd, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size >= kReadAheadMinimum && readAhead.Start(inputFd, inputName)) {
            rest = &readAhead;
        }
        // The conversion may end early, by an exception for instance, while the reader is still at
        // work. Stopping it on every way out keeps it from using inputFd after the caller closes
        // it, and lets the next Start assign a new thread.
        struct StopReading {
            detail::ReadAhead& reader;
            ~StopReading() { reader.Stop(); }
        } stopReading{readAhead};
        const detail::TextSource source{inputName, first, *rest};
        detail::ConvertText(stats.convertedFrom, kernel, translation, source, output, options, stats);
        return stats;
    }

    // A large regular file, to be read as WP 4.2, is converted by several threads where asked, unless
    // it goes to a pipe.
    std::optional<RecodeStats> InParallel(int inputFd, int outputFd, const std::string& inputName,
                                          const std::string& outputName, const RecodeOptions& options) {
        // An empty result means that the caller should convert on one thread. Nothing has been
        // written to the output by the returns in this function that come before
        // ConvertInParallel.
        struct stat status {};
        if (options.threads <= 1 || options.cutLine || ::fstat(inputFd, &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        const detail::OutputKind kind = detail::KindOf(outputFd);
        // Of the output kinds only a socket is turned away here; the others are passed on to
        // ConvertInParallel.
        if (kind == detail::OutputKind::Socket) {
            return std::nullopt; // its reader's pace, and nothing to make room with
        }
        const off_t offset = ::lseek(inputFd, 0, SEEK_CUR);
        if (offset < 0 || status.st_size - offset < static_cast<off_t>(detail::kParallelMinimum)) {
            return std::nullopt;
        }
        const auto begin = static_cast<std::uint64_t>(offset);
        std::vector<std::uint8_t> prefix(kDetectionPrefix);
        // pread leaves the file offset where it was, so the single-threaded way can still begin at
        // the same byte.
        const ssize_t got = ::pread(inputFd, prefix.data(), prefix.size(), offset);
        if (got < 0) {
            ThrowIoError(errno, inputName);
        }
        prefix.resize(static_cast<std::size_t>(got));
        std::optional<Detection> detected;
        if (options.detect || options.from.automatic || options.checks.Any()) {
            // A refusal has to come before the threads start writing. If the text is then left to
            // one thread, this finding is dropped and Convert detects again.
            detected = detail::DetectFileText(inputFd, begin, static_cast<std::uint64_t>(status.st_size),
                                              prefix, inputName);
            if (Refuses(options.checks, options.from, *detected)) {
                throw SourceRefused(inputName, *detected);
            }
        }
        const Encoding from = options.from.automatic ? detected->encoding : options.from.encoding;
        // The pieces are cut at CRs: a text whose line ends are LFs goes on one thread.
        if (from != Encoding::Wp42 || detail::ReadsLfAsLineEnd(prefix)) {
            return std::nullopt;
        }
        const detail::ParallelInput text{inputFd, inputName, begin,
                                         static_cast<std::uint64_t>(status.st_size)};
        std::optional<RecodeStats> stats =
            detail::ConvertInParallel(kernel, translation, text, outputFd, outputName, kind, options);
        if (stats) {
            // Moves the descriptor past what was read, as ordinary reading would: a start at 4096
            // and 10000000 bytes read leave it at 10004096.
            stats->detected = detected;
            ::lseek(inputFd, static_cast<off_t>(begin + stats->bytesRead), SEEK_SET);
        }
        return stats;
    }

    RecodeStats ToFd(int inputFd, int outputFd, const std::string& inputName, const std::string& outputName,
                     const RecodeOptions& options) {
        const std::uint64_t expected = ExpectedOutput(inputFd, options);
        // When no size is expected the output's kind is not looked up; Device stands in, so that
        // neither the pipe nor the file branch applies.
        const detail::OutputKind kind = expected > 0 ? detail::KindOf(outputFd) : detail::OutputKind::Device;
        if (kind == detail::OutputKind::Pipe) {
            detail::EnlargePipe(outputFd);
        }
        // Declared ahead of both ways of converting, so it lasts until either is done. Room is
        // asked for only when a large regular source goes into a file.
        const detail::ReservedSpace space(outputFd, kind == detail::OutputKind::File ? expected : 0);
        if (std::optional<RecodeStats> stats =
                InParallel(inputFd, outputFd, inputName, outputName, options)) {
            return *stats;
        }
        // The writer is begun only once the parallel way has declined, so the two never write to
        // the descriptor together.
        writer.Begin(outputFd, outputName);
        try {
            RecodeStats stats = Convert(inputFd, inputName, writer, options);
            writer.Finish();
            stats.bytesWritten = writer.bytesSubmitted();
            return stats;
        } catch (...) {
            // The writer belongs to the Recoder and outlives this exception, so it has to be let
            // go of here before another conversion begins it again.
            writer.Abandon();
            throw;
        }
    }

    void IntoFile(int inputFd, const struct stat* status, const std::string& inputName,
                  const std::string& destination, const RecodeOptions& options);
};

namespace {
detail::DestinationRules RulesFor(const RecodeOptions& options, const struct stat* source, int sourceFd,
                                  std::minstd_rand* names);
void Identify(const detail::DestinationFile& output, int fd, RecodeStats& stats);
} // namespace

// inputFd (-1 for no input at all, with a null status) converted into the file destination.
void Recoder::Parts::IntoFile(int inputFd, const struct stat* status, const std::string& inputName,
                              const std::string& destination, const RecodeOptions& options) {
    // The rules point into options, status and names, all of which last until this function
    // returns.
    const detail::DestinationRules rules = RulesFor(options, status, inputFd, &names);
    detail::DestinationFile output(destination, rules);
    RecodeStats stats;
    if (inputFd >= 0) {
        // If this throws, Commit is not reached. With no input it is skipped, and an empty stats
        // with zero bytes written is committed.
        stats = ToFd(inputFd, output.fd(), inputName, destination, options);
    }
    if (options.mayReplace) {
        // Done while the destination is still open and its plan at hand, and only for callers that
        // set mayReplace.
        Identify(output, output.fd(), stats);
    }
    const bool times = status != nullptr;
    // The status was taken before the conversion read the source, so the access time put on the
    // destination is the one from before that reading.
    output.Commit(stats.bytesWritten, times && options.keepAccessTime ? &status->st_atim : nullptr,
                  times && options.keepModificationTime ? &status->st_mtim : nullptr);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
}

Recoder::Recoder(std::string_view kernel) : parts_(std::make_unique<Parts>(detail::UsableKernel(kernel))) {}
// Defined here because unique_ptr can destroy Parts only where that type is complete.
Recoder::~Recoder() = default;

std::string_view Recoder::kernel() const {
    return parts_->kernel.name;
}

namespace {

// The result keeps pointers to source, names and two members of options, so it must not outlive
// them. Passing -1 and a null names, as the checks do, gives rules without an open source or a
// generator for temporary names.
detail::DestinationRules RulesFor(const RecodeOptions& options, const struct stat* source, int sourceFd,
                                  std::minstd_rand* names) {
    detail::DestinationRules rules;
    rules.source = source;
    rules.sourceFd = sourceFd;
    rules.inPlace = options.inPlace;
    rules.noClobber = options.noClobber;
    rules.keepMode = options.keepMode;
    rules.keepOwner = options.keepOwner;
    rules.refuseOwnerChange = options.refuseOwnerChange;
    rules.replaceReadOnly = options.replaceReadOnly;
    rules.backupSuffix = &options.backupSuffix;
    rules.namedTemporaryOnly = options.namedTemporaryOnly;
    rules.cleanup = options.cleanup;
    rules.names = names;
    rules.mayReplace = &options.mayReplace;
    // This is the source's own size, not the output estimate: it is not doubled for UTF-8, and it
    // is 0 for a pipe or a device.
    rules.expectedSize =
        source != nullptr && S_ISREG(source->st_mode) ? static_cast<std::uint64_t>(source->st_size) : 0;
    return rules;
}

// The file a committed destination is, as the caller may want to know it.
void Identify(const detail::DestinationFile& output, int fd, RecodeStats& stats) {
    stats.destinationExisted = output.plan().exists;
    struct stat status {};
    if (output.plan().exists) {
        status = output.plan().existing;
        // A file written in place keeps its device and inode, so the status from the plan serves.
        // A replacement has an inode of its own, which only the open descriptor can tell.
        if (!output.plan().inPlace) {
            ::fstat(fd, &status); // the replacement is a new file
        }
    } else {
        ::fstat(fd, &status);
    }
    stats.destinationDevice = status.st_dev;
    stats.destinationInode = status.st_ino;
    stats.destinationFoldsCase = output.foldsCase();
}

} // namespace

bool Recoder::RecodeFile(const std::string& source, const std::string& destination,
                         const RecodeOptions& options) {
    struct stat sourceStatus {};
    UniqueFd input;
    // An empty source name stands for no input at all, never for standard input.
    if (!source.empty()) {
        input = OpenSource(source, &sourceStatus,
                           options.regularSourcesOnly ? SourceKinds::RegularOnly : SourceKinds::Readable);
        // Nothing has been done to the destination yet, so false means it was left as it was.
        if (!input) {
            return false;
        }
        if (sourceStatus.st_size >= 1 << 20) {
            ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    parts_->IntoFile(input.get(), input ? &sourceStatus : nullptr, source, destination, options);
    return true;
}

void Recoder::RecodeFileFrom(int inputFd, const std::string& inputName, const std::string& destination,
                             const RecodeOptions& options) {
    struct stat sourceStatus {};
    // The status is required here, whereas CheckDestinationFrom carries on without one.
    if (::fstat(inputFd, &sourceStatus) != 0) {
        ThrowIoError(errno, inputName);
    }
    parts_->IntoFile(inputFd, &sourceStatus, inputName, destination, options);
}

void Recoder::CheckDestination(const std::string& source, const std::string& destination,
                               const RecodeOptions& options) {
    struct stat sourceStatus {};
    // A source that is unnamed or cannot be examined is no error at this point: the destination is
    // checked as if there were no source.
    const bool known = !source.empty() && ::stat(source.c_str(), &sourceStatus) == 0;
    detail::DestinationFile::Check(destination,
                                   RulesFor(options, known ? &sourceStatus : nullptr, -1, nullptr));
}

void Recoder::CheckDestinationFrom(int inputFd, const std::string& destination,
                                   const RecodeOptions& options) {
    struct stat sourceStatus {};
    const bool known = ::fstat(inputFd, &sourceStatus) == 0;
    detail::DestinationFile::Check(destination,
                                   RulesFor(options, known ? &sourceStatus : nullptr, -1, nullptr));
}

RecodeStats Recoder::RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                                  const std::string& outputName, const RecodeOptions& options) {
    // Must come before ToFd, which may reserve space in the output and write to it.
    RefuseSameFile(inputFd, outputFd, outputName);
    RecodeStats stats = parts_->ToFd(inputFd, outputFd, inputName, outputName, options);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return stats;
}

RecodeStats Recoder::InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options) {
    detail::DiscardingOutput sink;
    // Calls Convert directly rather than ToFd, so options.threads has no effect, though a large
    // file is still read ahead.
    RecodeStats stats = parts_->Convert(inputFd, inputName, sink, options);
    sink.Finish();
    // The count is taken after Finish, so that it takes in what was still in the buffer.
    stats.bytesWritten = sink.bytesSubmitted();
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return stats;
}

bool RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options) {
    // The Recoder lives for this one call, so its buffers are not reused; a caller with many files
    // does better to keep one of its own.
    return Recoder().RecodeFile(source, destination, options);
}

RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                         const std::string& outputName, const RecodeOptions& options) {
    return Recoder().RecodeStream(inputFd, outputFd, inputName, outputName, options);
}

RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options) {
    return Recoder().InspectStream(inputFd, inputName, options);
}

} // namespace kirlet
