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
    std::optional<std::string> directory; // -d: write into this directory instead of standard output
    std::vector<std::string> files;       // "-" is standard input
};

struct ParseResult {
    std::optional<CommandLine> commandLine;
    std::string error; // why the arguments were refused, when commandLine is empty
};

ParseResult ParseCommandLine(int argc, char** argv);

} // namespace kirlet::cli
