#pragma once

#include "messages.h"

#include <string>

namespace kirlet::cli {

// What --help prints: the usage lines, what the program does, every option of the table, the exit
// codes.
std::string HelpText(const Messages& messages);

// What --version prints: the version, then the copyright and the licence.
std::string VersionText(const Messages& messages, const std::string& version);

} // namespace kirlet::cli
