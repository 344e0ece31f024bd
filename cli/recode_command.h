#pragma once

#include "command_line.h"
#include "console.h"
#include "file_report.h"

namespace kirlet::cli {

// Converts what the command line names: converted text goes to standard output (fd 1), into the
// directory, onto the files themselves or into the one output file; messages and what a dry run
// would write go through console. cleanup may be null.
ExitStatus RunConversion(const CommandLine& commandLine, const Messages& messages, Console& console,
                         InterruptCleanup* cleanup);

// The number of processors this process may run on.
unsigned ProcessorCount();

} // namespace kirlet::cli
