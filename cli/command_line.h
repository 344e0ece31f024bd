#pragma once
// What the user asked kirlet-recode to do.

#include <optional>
#include <string>
#include <vector>

namespace kirlet::cli {

struct CommandLine {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    bool quiet = false;
    bool utf8 = false;     // -u: write UTF-8 instead of Windows-1251
    bool keepDate = false; // -k: a destination file keeps its source's modification time
    bool dryRun = false;   // -n: say what would be written and which lines cut, write nothing
    std::optional<std::string> directory; // -d: write into this directory instead of standard output
    std::vector<std::string> files;       // "-" is standard input
};

struct ParseResult {
    std::optional<CommandLine> commandLine;
    std::string error; // why the arguments were refused, when commandLine is empty
};

ParseResult ParseCommandLine(int argc, char** argv);

} // namespace kirlet::cli
