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

void MadeFiles::Add(const FileIdentity& file) {
    const std::lock_guard lock(mutex_);
    files_.insert(file);
}

bool MadeFiles::Contains(const FileIdentity& file) const {
    const std::lock_guard lock(mutex_);
    return files_.contains(file);
}

void MadeFiles::AddFoldedName(const std::string& path) {
    const std::lock_guard lock(mutex_);
    foldedNames_.insert(CaseFolded(path));
}

bool MadeFiles::ContainsFoldedName(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return foldedNames_.contains(CaseFolded(path));
}

const std::string* SourceFiles::Find(const FileIdentity& file) const {
    std::call_once(looked_, [this] {
        for (const Task& task : plan_.tasks) {
            struct stat status {};
            if (!task.decided && task.source != "-" && ::stat(task.source.c_str(), &status) == 0) {
                files_.emplace(FileIdentity{status.st_dev, status.st_ino}, task.source);
            }
        }
    });
    const auto found = files_.find(file);
    return found != files_.end() ? &found->second : nullptr;
}

void FinishedTasks::Finish(std::size_t index) {
    const std::lock_guard lock(mutex_);
    finished_[index] = true;
    changed_.notify_all();
}

void FinishedTasks::WaitFor(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_[index]; });
}

FileReport FileConverter::Convert(std::size_t index, Recoder& recoder) {
    const Task& task = context_.plan.tasks[index];
    struct Finish {
        FinishedTasks& tasks;
        std::size_t index;
        ~Finish() { tasks.Finish(index); }
    } finish{context_.finished, index};
    if (task.decided) {
        context_.progress.FileDone();
        return *task.decided;
    }
    FileReport report;
    if (task.anotherNameOf) { // said once the other name's fate is known
        report.status = kSomeSkipped;
        context_.progress.FileDone();
        return report;
    }
    if (task.after) {
        context_.finished.WaitFor(*task.after);
    }
    const Messages& messages = context_.messages;
    try {
        ConvertOrThrow(task, recoder, report);
    } catch (const EncodingError& error) {
        report.Fail(kSomeSkipped, Unconvertible(error, task));
    } catch (const SourceRefused& refused) {
        report.Fail(kSomeSkipped, LeftAlone(refused, task));
    } catch (const IoError& error) {
        if (error.refusal() == Refusal::ReadOnly || error.refusal() == Refusal::OwnerNotKept ||
            error.refusal() == Refusal::AttributeNotKept) {
            Refused(task, error, report);
        } else if (error.refusal() == Refusal::SameFile && error.path() == kStandardOutputName) {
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
    // What would be lost: a binary file's bytes; a file that is no text of the encoding asked for, read
    // as that where nothing else keeps the original (in place), or as whatever it seems (auto).
    options.checks.binary = !commandLine.force;
    options.checks.unknown = !commandLine.force && commandLine.from.automatic;
    options.checks.otherEncodings = !commandLine.force && inPlace && !commandLine.fromGiven;
    options.unmappable = commandLine.unmappable;
    const bool keepTimes = inPlace && !commandLine.noKeepDate;
    options.keepModificationTime = commandLine.keepDate || commandLine.preserve || keepTimes;
    options.keepAccessTime = commandLine.preserve || keepTimes;
    options.keepMode = commandLine.preserve;
    options.keepOwner = commandLine.preserve;
    options.inPlace = inPlace;
    if (inPlace) {
        options.refuseOwnerChange = !commandLine.allowChown;
        options.replaceReadOnly = commandLine.force;
        options.backupSuffix = commandLine.backup.value_or("");
    }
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
    const std::string* otherSource = nullptr;
    options.mayReplace = [this, &existing, &otherSource, &task](std::uint64_t device, std::uint64_t inode) {
        existing = FileIdentity{device, inode};
        otherSource = context_.sources.Find(*existing);
        return otherSource == nullptr && !context_.madeFiles.Contains(*existing) &&
               !context_.madeFiles.ContainsFoldedName(task.destination);
    };
    try {
        if (task.source == "-") {
            recoder.RecodeFileFrom(STDIN_FILENO, task.source, task.destination, options);
        } else if (!recoder.RecodeFile(task.source, task.destination, options)) {
            CannotOpen(task.source, WhyNotOpened(task.source), report);
            return;
        }
    } catch (const IoError& error) {
        if (error.refusal() == Refusal::Exists && otherSource != nullptr) {
            report.Fail(kSomeSkipped,
                        messages.Format(Message::DestinationIsAnotherSource,
                                        {Shown(task.destination, task), Shown(*otherSource, task)}));
            return;
        }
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
        if (stats.destinationFoldsCase) {
            context_.madeFiles.AddFoldedName(task.destination);
        }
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
    if (!inPlace && !task.destination.empty() && LeadsToAnotherSource(task, report)) {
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
        if (inPlace) {
            check.refuseOwnerChange = !context_.commandLine.allowChown;
            check.replaceReadOnly = context_.commandLine.force;
        }
        if (task.source == "-") {
            recoder.CheckDestinationFrom(STDIN_FILENO, task.destination, check);
        } else {
            recoder.CheckDestination(task.source, task.destination, check);
        }
    }
    RecodeStats stats;
    std::uint64_t reported = 0;
    const RecodeOptions options = Options(stats, reported, report, inPlace);
    try {
        recoder.InspectStream(input ? input.get() : STDIN_FILENO, task.source, options);
    } catch (const SourceRefused&) {
        report.output.clear(); // nothing would be written
        throw;
    }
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
    if (!commandLine.from.automatic && commandLine.from.encoding == Encoding::Wp42 && stats.detected &&
        stats.detected->encoding == Encoding::Unknown) {
        report.Warn(messages.Format(Message::NotRussian, {name}));
    }
    if (commandLine.from.automatic &&
        (stats.convertedFrom == Encoding::Binary || stats.convertedFrom == Encoding::Unknown)) {
        report.Warn(messages.Format(Message::CopiedUnchanged, {name, Title(stats.convertedFrom)}));
    }
    if (stats.dropped > 0) {
        report.Warn(messages.Format(Message::CharactersLeftOut, {name, std::to_string(stats.dropped)}));
    }
    if (stats.redrawn > 0) {
        report.Warn(messages.Format(Message::CharactersRedrawn, {name, std::to_string(stats.redrawn)}));
    }
}

std::string FileConverter::Unconvertible(const EncodingError& error, const Task& task) const {
    const Messages& messages = context_.messages;
    const std::string name = Shown(error.path(), task);
    const std::string line = std::to_string(error.line());
    const std::string column = std::to_string(error.column());
    if (error.kind() == EncodingError::Kind::Invalid) {
        return messages.Format(Message::InvalidInSource, {name, EncodingTitle(error.from()),
                                                          std::to_string(error.offset()), line, column});
    }
    return messages.Format(Message::CharacterNotInWindows1251, {name, line, column});
}

std::string FileConverter::LeftAlone(const SourceRefused& refused, const Task& task) const {
    const Messages& messages = context_.messages;
    const std::string name = Shown(refused.path(), task);
    const Encoding found = refused.detected().encoding;
    if (found == Encoding::Binary) {
        return messages.Format(Message::BinaryNotConverted, {name});
    }
    if (found == Encoding::Unknown) {
        return messages.Format(Message::NotRussianNotConverted, {name});
    }
    return messages.Format(Message::ForeignNotConvertedInPlace, {name, Title(found)});
}

void FileConverter::CannotOpen(const std::string& source, int error, FileReport& report) const {
    report.Fail(kSomeSkipped,
                context_.messages.Format(Message::CannotOpen,
                                         {cli::Shown(source, context_.messages), SystemReason(error)}));
}

// What the safety checks of a replacement refused, said as the user can act on it.
void FileConverter::Refused(const Task& task, const IoError& error, FileReport& report) const {
    const Messages& messages = context_.messages;
    const std::string name = Shown(error.path(), task);
    const std::string reason = SystemReason(error.systemError());
    switch (error.refusal()) {
    case Refusal::ReadOnly:
        if (task.source == task.destination) {
            report.Fail(kSomeSkipped, messages.Format(Message::ReadOnlyNotConverted, {name}));
        } else {
            report.Fail(kFailed, messages.Format(Message::FileError, {name, Reason(error, messages)}));
        }
        return;
    case Refusal::OwnerNotKept:
        report.Fail(kSomeSkipped, messages.Format(Message::OwnerNotKept, {name, reason}));
        return;
    default: {
        const auto* attribute = dynamic_cast<const AttributeError*>(&error);
        const std::string which =
            attribute != nullptr && !attribute->attribute().empty() ? attribute->attribute() : "?";
        report.Fail(kSomeSkipped, messages.Format(Message::AttributeNotKept, {name, which, reason}));
        return;
    }
    }
}

// A dry run's word on a destination that leads to another source of the run, as the real run says it.
bool FileConverter::LeadsToAnotherSource(const Task& task, FileReport& report) const {
    struct stat status {};
    if (::stat(task.destination.c_str(), &status) != 0) {
        return false;
    }
    const std::string* other = context_.sources.Find({status.st_dev, status.st_ino});
    struct stat source {};
    if (other == nullptr || (::stat(task.source.c_str(), &source) == 0 && source.st_dev == status.st_dev &&
                             source.st_ino == status.st_ino)) {
        return false; // none, or the source itself, which the check of the destination names
    }
    report.Fail(kSomeSkipped, context_.messages.Format(Message::DestinationIsAnotherSource,
                                                       {Shown(task.destination, task), Shown(*other, task)}));
    return true;
}

// Errors name the files as the recoder was given them; standard input ("-") is named as the user
// knows it.
std::string FileConverter::Shown(const std::string& path, const Task&) const {
    return cli::Shown(path, context_.messages);
}

std::string FileConverter::Title(Encoding encoding) const {
    return encoding == Encoding::Binary ? std::string(context_.messages(Message::BinaryData))
                                        : std::string(EncodingTitle(encoding));
}

} // namespace kirlet::cli
