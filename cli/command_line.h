#pragma once
// What the user asked kirlet-recode to do.

#include "messages.h"

#include "kirlet/recode.h"

#include <optional>
#include <string>
#include <vector>

namespace kirlet::cli {

struct CommandLine {
    enum class Action { Convert, Detect, Help, Version, List };
    enum class Progress { Auto, On, Off }; // Auto: on a terminal, unless -q
    Action action = Action::Convert;
    bool quiet = false;
    bool verbose = false;               // -v: name each file as it is converted
    Progress progress = Progress::Auto; // --progress, --no-progress
    bool utf8 = false;                  // -u: write UTF-8 instead of Windows-1251
    LineEnd lineEnd = LineEnd::CrLf;
    SourceEncoding from;                        // --from
    bool fromGiven = false;                     // --from was given, if only as wp42
    Unmappable unmappable = Unmappable::Refuse; // -c, --translit
    bool keepDate = false;                      // -k: a new file keeps its source's modification time
    bool preserve = false;                      // -p: a new file keeps its source's mode and times
    bool noKeepDate = false;                    // --no-keep-date: -i gives the files new times
    bool force = false;                // --force: convert files that the safety checks would leave alone
    bool allowChown = false;           // --allow-chown: -i may give a file of another owner to the user
    std::optional<std::string> backup; // -b, --backup[=SUFFIX]: -i keeps the old file as FILE + this
    bool dryRun = false;               // -n: say what would be written, cut and refused; write nothing
    bool inPlace = false;              // -i
    bool recursive = false;            // -r
    bool dereferenceDirs = false;      // -L: -r enters linked directories too
    std::vector<std::string> masks = {"*.txt"}; // --mask, given any number of times: a file matching any
    std::optional<std::string> directory;       // -d: write into this directory instead of standard output
    std::optional<std::string> output; // -o: write the one source into this file; "-o -" leaves it empty
    bool noClobber = false;            // --no-clobber: -d keeps the files that exist
    unsigned jobs = 0;                 // -j; 0: as many as there are processors
    std::vector<std::string> files;    // "-" is standard input
};

struct ParseResult {
    std::optional<CommandLine> commandLine;
    std::string error; // why the arguments were refused, when commandLine is empty
};

inline constexpr unsigned kMaxJobs = 1024;

ParseResult ParseCommandLine(int argc, char** argv, const Messages& messages);

} // namespace kirlet::cli
