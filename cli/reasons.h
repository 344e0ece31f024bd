#pragma once
// How messages name files and give reasons.

#include "messages.h"

#include "kirlet/io_error.h"

#include <string>

namespace kirlet::cli {

// The system's own words for an errno value ("No such file or directory"), as strerror gives them in
// the locale's language.
std::string SystemReason(int errnoValue);

// The errno an IoError came from; 0 for a failure of the program's own (a short write).
int SystemErrorOf(const IoError& error);

// The reason an IoError gives: the program's words for its code and beside them the system's for the
// errno it came from ("File access denied (Read-only file system)", "I/O error (No such device or
// address)"); never the code itself.
std::string Reason(const IoError& error, const Messages& messages);

// The same for an error the program found itself, worded as the recoder's IoError for it would be.
std::string Reason(int errnoValue, const Messages& messages);

// Why path cannot be opened as a source, asked again of the system (OpenSource only says that it
// cannot): the errno of the open, or EISDIR for a directory.
int WhyNotOpened(const std::string& path);

// A path as messages show it: quoted where it must be; "-" is standard input.
std::string Shown(const std::string& path, const Messages& messages);

} // namespace kirlet::cli
