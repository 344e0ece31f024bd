#pragma once
// Destinations written straight, as `cat > NAME` writes them, rather than replaced through a new file:
// a name of one of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) stands for
// that descriptor, and a pipe, a FIFO, a terminal or another device is opened and written as it is.
// Only a regular file, or a name for a new one, is replaced once the new text is complete.

#include "kirlet/unique_fd.h"

#include <string>

namespace kirlet::cli {

// A descriptor to write path through, when it is to be written straight; an empty one for a regular
// file, a directory, a name that does not exist or a dangling link, which the recoder replaces or
// refuses. Opening a FIFO waits for its reader, as cat does. Throws IoError where opening fails.
UniqueFd OpenStraightDestination(const std::string& path);

// Whether OpenStraightDestination would open path rather than leave it to the recoder; opens nothing.
bool WritesStraight(const std::string& path);

enum class SameEnds {
    No,
    NothingToRead,  // one regular file with nothing left to read: there is nothing to write either
    ReadsItsOutput, // one regular file with text left to read: it would read what it writes for ever
};

// cat's rule for reading inputFd while writing outputFd: the same regular file (device and inode).
SameEnds CompareEnds(int inputFd, int outputFd);

} // namespace kirlet::cli
