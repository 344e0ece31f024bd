/*
 * Splits paths at the last slash purely as text, and compares files by asking the system.
 */
#include "kirlet/path_parts.h"

#include <sys/stat.h>

namespace kirlet {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/etc" gives "/" and "/etc/fstab" gives "/etc".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    // A trailing slash leaves an empty name: "a/b/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
    // A failed stat on either path answers false.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace kirlet
