#pragma once

#include "command_line.h"
#include "console.h"
#include "file_report.h"

namespace kirlet::cli {

// --detect: "FILE: NAME (NN%)" on standard output for each file, from the start of the file.
// kSomeSkipped when some file could not be read or standard output could not be written.
ExitStatus RunDetection(const CommandLine& commandLine, const Messages& messages, Console& console);

} // namespace kirlet::cli
