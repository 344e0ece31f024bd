#pragma once
// Converting one task of a run with a given Recoder, everything it has to say gathered in a report.

#include "background_close.h"
#include "command_line.h"
#include "file_report.h"
#include "progress_line.h"
#include "run_plan.h"

#include "kirlet/recode.h"

#include <compare>
#include <cstdint>
#include <mutex>
#include <set>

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

private:
    mutable std::mutex mutex_;
    std::set<FileIdentity> files_;
};

struct RunContext {
    const CommandLine& commandLine;
    const Messages& messages;
    const RunPlan& plan;
    ProgressLine& progress;
    MadeFiles& madeFiles;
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

    FileReport Convert(const Task& task, Recoder& recoder);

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
    void CannotOpen(const std::string& source, int error, FileReport& report) const;
    std::string Shown(const std::string& path, const Task& task) const;
    std::string Title(Encoding encoding) const;

    const RunContext& context_;
    bool onMainThread_;
};

} // namespace kirlet::cli
