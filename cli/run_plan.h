#pragma once
// What a run will do, worked out before it converts anything: one task per source in the order the
// user named them (a walked directory's files in the order of their names), the checks that refuse
// the whole run, and the destination directories that -r makes on the way.

#include "command_line.h"
#include "file_report.h"

#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kirlet::cli {

struct Task {
    std::string source;      // "-" is standard input
    std::string destination; // empty: standard output
    // What planning found to say of this source instead of converting it (a name already claimed, a
    // directory that cannot be read or made).
    std::optional<FileReport> decided;
    // -i: another name (a hard link) of the file of that earlier task, which replacing it leaves with
    // the old text; this one is not converted, and says so once that one is done.
    std::optional<std::size_t> anotherNameOf;
    // An earlier task whose destination has this one's name but for letter case: this one waits for
    // it, so that on a volume that ignores case the second finds the first's file and keeps it.
    std::optional<std::size_t> after;
};

struct MadeDirectory {
    std::string path;
    std::string sourcePath; // the directory it repeats
    struct stat source;     // of that directory
};

struct RunPlan {
    std::optional<FileReport> refused; // the whole run is refused, before anything is written
    std::vector<Task> tasks;
    std::vector<MadeDirectory> madeDirectories; // in the order made, parents first
    std::set<std::string> comingDirectories;    // dry run: those the real run would make
};

// A path as a volume that ignores letter case compares it (FAT folds ASCII letters).
std::string CaseFolded(const std::string& path);

// Makes the directories a real run needs on the way (not in a dry run).
RunPlan PlanRun(const CommandLine& commandLine, const Messages& messages);

// After the run: the directories made get their sources' permission bits (less the umask, or all of
// them, the ACLs, the owner where it may be given and the times with -p), which they were made
// without so that the run could write into them. Answers what it has to say of those it could not.
std::vector<std::string> FinishDirectories(const RunPlan& plan, bool preserve, const Messages& messages);

} // namespace kirlet::cli
