#include "recode_command.h"

#include "background_close.h"
#include "file_converter.h"
#include "ordered_run.h"
#include "reasons.h"
#include "run_plan.h"

#include "kirlet/code_table.h"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace kirlet::cli {

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

constexpr unsigned kDefaultFileJobs = 8;
// A worker has a source, a destination and the file it replaces open. Beside the workers: the
// standard streams and a few more, and, closed in the background, replaced files waiting and those
// being closed.
constexpr rlim_t kFilesPerWorker = 3;
constexpr rlim_t kFilesBesideWorkers = 16;
// Closing replaced files is mostly waiting for the device, which takes many requests at once.
constexpr unsigned kMostClosers = 32;
constexpr rlim_t kFilesClosedInBackground = BackgroundClose::kMostWaiting + kMostClosers;

struct FileBudget {
    std::size_t workers = kMaxJobs;
    bool closeInBackground = true;
};

// How many workers the limit of open files leaves room for, raised as far as it may be first: more
// would fail to open files that they could open one after the other.
FileBudget BudgetOfOpenFiles() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return {};
    }
    const rlim_t wanted = kFilesBesideWorkers + kFilesClosedInBackground + kFilesPerWorker * kMaxJobs;
    if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = std::min(limit.rlim_max, wanted);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    FileBudget budget;
    rlim_t room = limit.rlim_cur > kFilesBesideWorkers ? limit.rlim_cur - kFilesBesideWorkers : 0;
    budget.closeInBackground = room >= kFilesClosedInBackground + kFilesPerWorker;
    if (budget.closeInBackground) {
        room -= kFilesClosedInBackground;
    }
    budget.workers = std::max<std::size_t>(1, static_cast<std::size_t>(room / kFilesPerWorker));
    return budget;
}

class Run {
public:
    Run(const CommandLine& commandLine, const Messages& messages, Console& console, InterruptCleanup* cleanup)
        : commandLine_(commandLine), messages_(messages), console_(console), cleanup_(cleanup) {}

    ExitStatus Execute() {
        const RunPlan plan = PlanRun(commandLine_, messages_);
        if (plan.refused) {
            return Tell(*plan.refused, false) ? plan.refused->status : kFailed;
        }
        const std::size_t count = plan.tasks.size();
        const unsigned jobs = commandLine_.jobs != 0 ? commandLine_.jobs : ProcessorCount();
        // Standard output takes the files one after the other; a file on its own may use every job.
        const bool toOutput =
            !commandLine_.dryRun && !commandLine_.directory && !commandLine_.inPlace && !commandLine_.output;
        // Unless told, no more files at once than the file system takes: beyond a few threads creating
        // names in one directory they only wait for its lock (measured on ext4 and tmpfs).
        const unsigned fileJobs = commandLine_.jobs != 0 ? jobs : std::min(jobs, kDefaultFileJobs);
        const FileBudget budget = BudgetOfOpenFiles();
        const unsigned workers =
            toOutput ? 1u : static_cast<unsigned>(std::min<std::size_t>({fileJobs, count, budget.workers}));
        ProgressLine progress(STDERR_FILENO, ShowsProgress(), count, messages_);
        const ProgressOnConsole shown(console_, progress);
        MadeFiles madeFiles;
        const SourceFiles sources(plan);
        FinishedTasks finished(count);
        const bool holdReplaced = HoldsReplacedFiles(count);
        BackgroundClose closer(holdReplaced && budget.closeInBackground ? std::min(2 * workers, kMostClosers)
                                                                        : 0u);
        const RunContext context{commandLine_,
                                 messages_,
                                 plan,
                                 progress,
                                 madeFiles,
                                 sources,
                                 finished,
                                 closer,
                                 holdReplaced,
                                 cleanup_,
                                 std::max(1u, jobs / std::max(1u, workers))};
        FileConverter mainConverter(context, true);
        FileConverter workerConverter(context, false);
        Recoder mainRecoder;
        ExitStatus status = kAllConverted;
        OrderedRunCalls calls;
        calls.convert = [&](std::size_t index, Recoder& recoder) {
            FileConverter& converter = &recoder == &mainRecoder ? mainConverter : workerConverter;
            return converter.Convert(index, recoder);
        };
        std::vector<bool> converted(commandLine_.inPlace ? count : 0);
        calls.deliver = [&](std::size_t index, FileReport& report) {
            if (commandLine_.inPlace) {
                converted[index] = report.status == kAllConverted;
                TellOfAnotherName(plan, index, converted, report);
            }
            status = std::max(status, report.status);
            return Tell(report, toOutput) && !report.fatal;
        };
        calls.idle = [&] { progress.Refresh(); };
        RunOrdered(count, workers, mainRecoder, calls);
        for (const std::string& message : FinishDirectories(plan, commandLine_.preserve, messages_)) {
            console_.Say(message);
            status = std::max(status, kSomeSkipped);
        }
        if (!console_.Flush()) { // now or while the run went on
            status = std::max(status, OutputLost());
        }
        return status;
    }

private:
    // Many files written into a directory on a local volume: the files they replace are held and
    // closed in the background.
    bool HoldsReplacedFiles(std::size_t files) const {
        if (files < 2 || commandLine_.dryRun || commandLine_.inPlace) {
            return false;
        }
        if (commandLine_.directory) {
            return FreesReplacedFilesLocally(*commandLine_.directory);
        }
        return false;
    }

    // -i on a second name (a hard link) of a file: what replacing the first did to it, now that the
    // first is done.
    void TellOfAnotherName(const RunPlan& plan, std::size_t index, const std::vector<bool>& converted,
                           FileReport& report) const {
        const Task& task = plan.tasks[index];
        if (!task.anotherNameOf) {
            return;
        }
        const std::size_t first = *task.anotherNameOf;
        report.Fail(kSomeSkipped,
                    messages_.Format(
                        converted[first] ? Message::AnotherNameConverted : Message::AnotherNameNotConverted,
                        {Shown(task.source, messages_), Shown(plan.tasks[first].source, messages_)}));
    }

    // On a terminal unless -q, or as --progress and --no-progress say.
    bool ShowsProgress() const {
        switch (commandLine_.progress) {
        case CommandLine::Progress::On:
            return true;
        case CommandLine::Progress::Off:
            return false;
        case CommandLine::Progress::Auto:
            break;
        }
        return !commandLine_.quiet && ::isatty(STDERR_FILENO) == 1;
    }

    // Says what report has to say; false when standard output could not take it. What -v says goes to
    // standard output, as cp -v has it, but to standard error where the text itself goes there.
    bool Tell(const FileReport& report, bool textOnOutput) {
        if (!report.output.empty()) {
            console_.Print(report.output);
        }
        if (!report.converted.empty()) {
            if (textOnOutput) {
                console_.SayPlain(report.converted);
            } else {
                console_.Print(report.converted + "\n");
            }
        }
        for (const std::string& message : report.messages) {
            console_.Say(message);
        }
        return console_.outputError() == 0;
    }

    ExitStatus OutputLost() {
        if (!outputLostTold_) {
            outputLostTold_ = true;
            console_.Say(
                messages_.Format(Message::StandardOutputFailed, {SystemReason(console_.outputError())}));
        }
        // As a real run would have failed to write there.
        return commandLine_.dryRun ? kSomeSkipped : kFailed;
    }

    const CommandLine& commandLine_;
    const Messages& messages_;
    Console& console_;
    InterruptCleanup* cleanup_;
    bool outputLostTold_ = false;
};

} // namespace

ExitStatus RunConversion(const CommandLine& commandLine, const Messages& messages, Console& console,
                         InterruptCleanup* cleanup) {
    BuildCodeTable();
    return Run(commandLine, messages, console, cleanup).Execute();
}

} // namespace kirlet::cli
