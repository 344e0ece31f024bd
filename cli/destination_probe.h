#pragma once
// What a dry run says of a destination: whether the real run could write it, judged by the rules the
// recoder applies before it writes a byte.

#include <set>
#include <string>
#include <sys/stat.h>

namespace kirlet::cli {

struct ProbeResult {
    int error = 0;             // the errno the real run would meet; 0 when it could write
    bool danglingLink = false; // refused: a symbolic link to nothing
};

// source is the opened source's status, or null for standard input. inPlace: the destination is
// the source itself. comingDirectories: directories the run would have made before this file.
ProbeResult ProbeDestination(const std::string& destination, const struct stat* source, bool inPlace,
                             const std::set<std::string>& comingDirectories);

} // namespace kirlet::cli
