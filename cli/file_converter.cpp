#include "file_converter.h"

#include "reasons.h"
#include "straight_destination.h"

#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"
#include "kirlet/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::cli {

namespace {

// What the recoder opens for a source named "-": standard input, as a file it can reopen.
std::string OpenedName(const std::string& source) {
    return source == "-" ? "/dev/stdin" : source;
}

} // namespace

void MadeFiles::Add(const FileIdentity& file) {
    const std::lock_guard lock(mutex_);
    files_.insert(file);
}

bool MadeFiles::Contains(const FileIdentity& file) const {
    const std::lock_guard lock(mutex_);
    return files_.contains(file);
}

FileReport FileConverter::Convert(const Task& task, Recoder& recoder) {
    if (task.decided) {
        context_.progress.FileDone();
        return *task.decided;
    }
    FileReport report;
    const Messages& messages = context_.messages;
    try {
        ConvertOrThrow(task, recoder, report);
    } catch (const EncodingError& error) {
        report.Fail(kSomeSkipped, messages.Format(Message::CharacterNotInWindows1251,
                                                  {Shown(error.path(), task), std::to_string(error.line())}));
    } catch (const IoError& error) {
        if (error.refusal() == Refusal::SameFile && error.path() == kStandardOutputName) {
            report.Fail(kSomeSkipped, messages.Format(Message::InputIsOutput, {Shown(task.source, task)}));
        } else if (error.path() == kStandardOutputName) {
            report.fatal = true;
            const int system = SystemErrorOf(error);
            report.Fail(kFailed,
                        messages.Format(Message::StandardOutputFailed,
                                        {system != 0 ? SystemReason(system) : Reason(error, messages)}));
        } else if (error.refusal() == Refusal::DanglingLink) {
            report.Fail(kSomeSkipped, messages.Format(Message::DanglingLink, {Shown(error.path(), task)}));
        } else if (error.refusal() == Refusal::SameFile) {
            report.Fail(kSomeSkipped,
                        messages.Format(Message::DestinationIsTheSource, {Shown(error.path(), task)}));
        } else {
            report.Fail(kFailed, messages.Format(Message::FileError,
                                                 {Shown(error.path(), task), Reason(error, messages)}));
        }
    } catch (const std::bad_alloc&) {
        report.fatal = true;
        report.Fail(kFailed, std::string(messages(Message::OutOfMemory)));
    } catch (const std::exception& error) {
        report.Fail(kFailed, messages.Format(Message::FileError, {Shown(task.source, task), error.what()}));
    } catch (...) {
        report.fatal = true;
        report.Fail(kFailed, messages.Format(Message::UnexpectedError, {"?"}));
    }
    context_.progress.FileDone();
    return report;
}

void FileConverter::ConvertOrThrow(const Task& task, Recoder& recoder, FileReport& report) {
    if (context_.commandLine.dryRun) {
        DryRun(task, recoder, report);
    } else if (task.destination.empty()) {
        ToOutput(task, recoder, report);
    } else {
        IntoFile(task, recoder, report);
    }
}

RecodeOptions FileConverter::Options(RecodeStats& stats, std::uint64_t& reported, FileReport& report,
                                     bool inPlace) const {
    const CommandLine& commandLine = context_.commandLine;
    RecodeOptions options;
    options.stats = &stats;
    options.encoding = commandLine.utf8 ? OutputEncoding::Utf8 : OutputEncoding::Windows1251;
    options.lineEnd = commandLine.lineEnd;
    options.from = commandLine.from;
    options.detect =
        !commandLine.quiet && !commandLine.from.automatic && commandLine.from.encoding == Encoding::Wp42;
    const bool keepTimes = inPlace && !commandLine.noKeepDate;
    options.keepModificationTime = commandLine.keepDate || commandLine.preserve || keepTimes;
    options.keepAccessTime = commandLine.preserve || keepTimes;
    options.keepMode = commandLine.preserve;
    options.inPlace = inPlace;
    options.cleanup = context_.cleanup;
    options.progress = [this, &reported](std::uint64_t bytes) {
        context_.progress.Add(bytes - reported);
        reported = bytes;
        if (onMainThread_) {
            context_.progress.Refresh();
        }
    };
    if (commandLine.dryRun) {
        options.cutLine = [this, &report](std::uint64_t line, std::uint64_t length) {
            report.output +=
                context_.messages.Format(Message::WouldCut, {std::to_string(line), std::to_string(length)});
            report.output += '\n';
        };
    } else {
        options.threads = context_.threadsPerFile;
    }
    return options;
}

void FileConverter::IntoFile(const Task& task, Recoder& recoder, FileReport& report) {
    const Messages& messages = context_.messages;
    if (task.source.empty()) {
        CannotOpen(task.source, ENOENT, report);
        return;
    }
    if (task.source == task.destination) {
        InPlace(task, recoder, report);
        return;
    }
    if (context_.commandLine.output) {
        if (UniqueFd straight = OpenStraightDestination(task.destination)) {
            Straight(task, straight.get(), task.destination, recoder, report);
            if (::close(straight.release()) != 0) {
                report.converted.clear();
                ThrowIoError(errno, task.destination);
            }
            return;
        }
    }
    if (KeepsExisting(task, report)) {
        return;
    }
    bool nameFree = false;
    UniqueFd replaced = LookAtDestination(task.destination, &nameFree);
    RecodeStats stats;
    std::uint64_t reported = 0;
    RecodeOptions options = Options(stats, reported, report, false);
    // Whatever takes a name that was free when we looked is another source's of this run, or
    // somebody else's: it is kept.
    options.noClobber = nameFree || context_.commandLine.noClobber;
    std::optional<FileIdentity> existing;
    options.mayReplace = [this, &existing](std::uint64_t device, std::uint64_t inode) {
        existing = FileIdentity{device, inode};
        return !context_.madeFiles.Contains(*existing);
    };
    try {
        if (!recoder.RecodeFile(OpenedName(task.source), task.destination, options)) {
            CannotOpen(task.source, WhyNotOpened(OpenedName(task.source)), report);
            return;
        }
    } catch (const IoError& error) {
        if (error.refusal() == Refusal::Exists && context_.commandLine.noClobber) {
            KeepsExisting(task, report); // made since it was looked at: kept all the same
            return;
        }
        if (error.refusal() == Refusal::Exists) {
            report.Fail(kSomeSkipped,
                        messages.Format(Message::WillNotOverwriteJustCreated,
                                        {Shown(task.source, task), Shown(task.destination, task)}));
            return;
        }
        throw;
    }
    context_.closer.Close(std::move(replaced));
    // What was written in place (a device, a pipe) is not a file this run has made.
    const FileIdentity written{stats.destinationDevice, stats.destinationInode};
    if (!stats.destinationExisted || existing != written) {
        context_.madeFiles.Add(written);
    }
    Warn(task, stats, report);
    Done(task, report);
}

// --no-clobber, as cp -n: a destination that exists (a link to nothing too) is kept, in silence but
// with -v.
bool FileConverter::KeepsExisting(const Task& task, FileReport& report) const {
    struct stat status {};
    if (!context_.commandLine.noClobber || ::lstat(task.destination.c_str(), &status) != 0) {
        return false;
    }
    if (context_.commandLine.verbose) {
        report.converted = context_.messages.Format(
            Message::KeptExisting, {Shown(task.source, task), Shown(task.destination, task)});
    }
    return true;
}

// -v: the file has been converted.
void FileConverter::Done(const Task& task, FileReport& report) const {
    if (!context_.commandLine.verbose) {
        return;
    }
    const Messages& messages = context_.messages;
    report.converted = messages.Format(
        Message::Converted,
        {Shown(task.source, task), task.destination.empty() ? std::string(messages(Message::StandardOutput))
                                                            : Shown(task.destination, task)});
}

// Holding the file that a replacement unlinks moves the freeing of its blocks (with online discard, a
// wait for the device) out of the rename, which holds the directory's lock, to a close on another
// thread: the workers no longer queue behind each other there, nor wait for the device.
UniqueFd FileConverter::LookAtDestination(const std::string& destination, bool* nameFree) const {
    if (context_.holdReplaced) {
        UniqueFd held(::open(destination.c_str(), O_PATH | O_CLOEXEC));
        *nameFree = !held && errno == ENOENT;
        return held;
    }
    struct stat status {};
    *nameFree = ::stat(destination.c_str(), &status) != 0 && errno == ENOENT;
    return UniqueFd();
}

void FileConverter::InPlace(const Task& task, Recoder& recoder, FileReport& report) {
    struct stat status {};
    if (::stat(task.source.c_str(), &status) != 0) {
        CannotOpen(task.source, errno, report);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        report.Fail(kSomeSkipped,
                    context_.messages.Format(Message::NotARegularFile, {Shown(task.source, task)}));
        return;
    }
    RecodeStats stats;
    std::uint64_t reported = 0;
    const RecodeOptions options = Options(stats, reported, report, true);
    if (!recoder.RecodeFile(task.source, task.destination, options)) {
        CannotOpen(task.source, WhyNotOpened(task.source), report);
        return;
    }
    Warn(task, stats, report);
    Done(task, report);
}

void FileConverter::ToOutput(const Task& task, Recoder& recoder, FileReport& report) {
    Straight(task, STDOUT_FILENO, kStandardOutputName, recoder, report);
}

// Written as cat writes: straight into outputFd, which is standard output or a destination that is no
// regular file.
void FileConverter::Straight(const Task& task, int outputFd, const std::string& outputName, Recoder& recoder,
                             FileReport& report) {
    UniqueFd opened;
    if (task.source != "-") {
        struct stat status {};
        opened = task.source.empty() ? UniqueFd() : OpenSource(task.source, &status);
        if (!opened) {
            CannotOpen(task.source, WhyNotOpened(task.source), report);
            return;
        }
    }
    const int input = opened ? opened.get() : STDIN_FILENO;
    switch (CompareEnds(input, outputFd)) {
    case SameEnds::ReadsItsOutput:
        report.Fail(kSomeSkipped,
                    context_.messages.Format(Message::InputIsOutput, {Shown(task.source, task)}));
        return;
    case SameEnds::NothingToRead:
        Done(task, report);
        return;
    case SameEnds::No:
        break;
    }
    RecodeStats stats;
    std::uint64_t reported = 0;
    const RecodeOptions options = Options(stats, reported, report, false);
    recoder.RecodeStream(input, outputFd, task.source, outputName, options);
    Warn(task, stats, report);
    Done(task, report);
}

void FileConverter::DryRun(const Task& task, Recoder& recoder, FileReport& report) {
    const Messages& messages = context_.messages;
    struct stat status {};
    UniqueFd input;
    if (task.source != "-") {
        input = task.source.empty() ? UniqueFd() : OpenSource(task.source, &status);
        if (!input) {
            CannotOpen(task.source, WhyNotOpened(task.source), report);
            return;
        }
    }
    const bool inPlace = task.source == task.destination;
    if (inPlace && !S_ISREG(status.st_mode)) {
        report.Fail(kSomeSkipped, messages.Format(Message::NotARegularFile, {Shown(task.source, task)}));
        return;
    }
    if (!task.destination.empty() && KeepsExisting(task, report)) {
        return;
    }
    report.output += messages.Format(
        Message::WouldWrite,
        {Shown(task.source, task), task.destination.empty() ? std::string(messages(Message::StandardOutput))
                                                            : Shown(task.destination, task)});
    report.output += '\n';
    // A directory that the real run makes first holds nothing yet: any name in it can be written.
    const bool straight = context_.commandLine.output && WritesStraight(task.destination);
    if (!task.destination.empty() && !straight &&
        !context_.plan.comingDirectories.contains(DirectoryOf(task.destination))) {
        RecodeOptions check;
        check.inPlace = inPlace;
        recoder.CheckDestination(OpenedName(task.source), task.destination, check);
    }
    RecodeStats stats;
    std::uint64_t reported = 0;
    const RecodeOptions options = Options(stats, reported, report, inPlace);
    recoder.InspectStream(input ? input.get() : STDIN_FILENO, task.source, options);
    Warn(task, stats, report);
}

void FileConverter::Warn(const Task& task, const RecodeStats& stats, FileReport& report) const {
    const CommandLine& commandLine = context_.commandLine;
    const Messages& messages = context_.messages;
    if (commandLine.quiet) {
        return;
    }
    const std::string name = Shown(task.source, task);
    if (stats.cutLines > 0 && !commandLine.dryRun) {
        report.Warn(messages.Format(
            Message::CutLines, {name, std::to_string(stats.cutLines), std::to_string(stats.firstCutLine)}));
    }
    if (!commandLine.from.automatic && stats.detected &&
        LooksForeign(*stats.detected, commandLine.from.encoding)) {
        report.Warn(messages.Format(Message::LooksForeign, {name, Title(stats.detected->encoding)}));
    }
    if (commandLine.from.automatic &&
        (stats.convertedFrom == Encoding::Ascii || stats.convertedFrom == Encoding::Binary)) {
        report.Warn(messages.Format(Message::CopiedUnchanged, {name, Title(stats.convertedFrom)}));
    }
}

void FileConverter::CannotOpen(const std::string& source, int error, FileReport& report) const {
    report.Fail(kSomeSkipped,
                context_.messages.Format(Message::CannotOpen,
                                         {cli::Shown(source, context_.messages), SystemReason(error)}));
}

// Errors name the files as the recoder was given them; standard input is named as the user knows it.
std::string FileConverter::Shown(const std::string& path, const Task& task) const {
    if (path == OpenedName(task.source) && task.source == "-") {
        return cli::Shown("-", context_.messages);
    }
    return cli::Shown(path, context_.messages);
}

std::string FileConverter::Title(Encoding encoding) const {
    return encoding == Encoding::Binary ? std::string(context_.messages(Message::BinaryData))
                                        : std::string(EncodingTitle(encoding));
}

} // namespace kirlet::cli
