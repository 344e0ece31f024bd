#pragma once

#include "command_line.h"
#include "progress_line.h"

#include <ostream>

namespace kirlet::cli {

enum ExitStatus : int {
    kAllConverted = 0,
    kSomeNotOpened = 1, // those sources were skipped, the others converted
    kStopped = 2,       // an I/O error ended the run, or the arguments were wrong
};

// Converts what the command line names; converted text goes to standard output (fd 1) or into the
// directory, messages to errors, what a dry run would write to output.
ExitStatus RunConversion(const CommandLine& commandLine, std::ostream& errors, std::ostream& output,
                         ProgressLine& progress);

} // namespace kirlet::cli
