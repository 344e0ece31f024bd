#pragma once
// Converting one task of a run with a given Recoder, everything it has to say gathered in a report.

#include "background_close.h"
#include "command_line.h"
#include "file_report.h"
#include "progress_line.h"
#include "run_plan.h"

#include "kirlet/io_error.h"
#include "kirlet/recode.h"

#include <compare>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kirlet::cli {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The files this run has made, so that it does not overwrite one of them under another name (a link,
// a volume that ignores letter case). Shared by the workers.
class MadeFiles {
public:
    void Add(const FileIdentity& file);
    bool Contains(const FileIdentity& file) const;
    // A file made in a directory that ignores letter case, by its path: there the volume may give
    // another name of it another inode (FAT through FUSE).
    void AddFoldedName(const std::string& path);
    bool ContainsFoldedName(const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::set<FileIdentity> files_;
    std::set<std::string> foldedNames_;
};

// The run's sources by device and inode, looked at once when a destination first needs them: writing
// through a destination that is one of them would destroy it. Shared by the workers.
class SourceFiles {
public:
    explicit SourceFiles(const RunPlan& plan) : plan_(plan) {}
    // The source of the run that is file, or null.
    const std::string* Find(const FileIdentity& file) const;

private:
    const RunPlan& plan_;
    mutable std::once_flag looked_;
    mutable std::map<FileIdentity, std::string> files_;
};

// The tasks that have ended, for those that wait for an earlier one.
class FinishedTasks {
public:
    explicit FinishedTasks(std::size_t count) : finished_(count, false) {}
    void Finish(std::size_t index);
    void WaitFor(std::size_t index);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> finished_;
};

struct RunContext {
    const CommandLine& commandLine;
    const Messages& messages;
    const RunPlan& plan;
    ProgressLine& progress;
    MadeFiles& madeFiles;
    const SourceFiles& sources;
    FinishedTasks& finished;
    BackgroundClose& closer;
    bool holdReplaced = false; // hold each destination replaced, closed by closer
    InterruptCleanup* cleanup = nullptr;
    unsigned threadsPerFile = 1;
};

// The name the recoder gives standard output in its errors.
inline constexpr const char* kStandardOutputName = "/dev/stdout";

class FileConverter {
public:
    // onMainThread: the progress line may be drawn from the conversion's callbacks.
    FileConverter(const RunContext& context, bool onMainThread)
        : context_(context), onMainThread_(onMainThread) {}

    // Task index of the plan.
    FileReport Convert(std::size_t index, Recoder& recoder);

private:
    void ConvertOrThrow(const Task& task, Recoder& recoder, FileReport& report);
    void IntoFile(const Task& task, Recoder& recoder, FileReport& report);
    void InPlace(const Task& task, Recoder& recoder, FileReport& report);
    UniqueFd LookAtDestination(const std::string& destination, bool* nameFree) const;
    void ToOutput(const Task& task, Recoder& recoder, FileReport& report);
    void Straight(const Task& task, int outputFd, const std::string& outputName, Recoder& recoder,
                  FileReport& report);
    bool KeepsExisting(const Task& task, FileReport& report) const;
    void Done(const Task& task, FileReport& report) const;
    void DryRun(const Task& task, Recoder& recoder, FileReport& report);
    RecodeOptions Options(RecodeStats& stats, std::uint64_t& reported, FileReport& report,
                          bool inPlace) const;
    void Warn(const Task& task, const RecodeStats& stats, FileReport& report) const;
    std::string Unconvertible(const EncodingError& error, const Task& task) const;
    std::string LeftAlone(const SourceRefused& refused, const Task& task) const;
    void CannotOpen(const std::string& source, int error, FileReport& report) const;
    void Refused(const Task& task, const IoError& error, FileReport& report) const;
    bool LeadsToAnotherSource(const Task& task, FileReport& report) const;
    std::string Shown(const std::string& path, const Task& task) const;
    std::string Title(Encoding encoding) const;

    const RunContext& context_;
    bool onMainThread_;
};

} // namespace kirlet::cli
