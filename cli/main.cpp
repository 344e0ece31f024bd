#include "command_line.h"
#include "recode_command.h"
#include "texts.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace kirlet::cli;
    const ParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.commandLine) {
        std::cerr << texts::kProgram << ": " << parsed.error << '\n' << texts::kSeeHelp << '\n';
        return kStopped;
    }
    switch (parsed.commandLine->action) {
    case CommandLine::Action::Help:
        std::cout << texts::kUsage;
        return kAllConverted;
    case CommandLine::Action::Version:
        std::cout << texts::kProgram << " (Кирлет) " << KIRLET_VERSION << '\n';
        return kAllConverted;
    case CommandLine::Action::Convert:
        break;
    }
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, parsed.commandLine->files.size());
    return RunConversion(*parsed.commandLine, std::cerr, std::cout, progress);
}
