#include "destination_probe.h"

#include "kirlet/path_parts.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace kirlet::cli {

namespace {

int WritableDirectory(const std::string& directory, const std::set<std::string>& comingDirectories) {
    if (comingDirectories.contains(directory)) {
        return 0;
    }
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

} // namespace

ProbeResult ProbeDestination(const std::string& destination, const struct stat* source, bool inPlace,
                             const std::set<std::string>& comingDirectories) {
    if (destination.empty() || destination.ends_with('/')) {
        return {destination.empty() ? ENOENT : EISDIR};
    }
    struct stat link {};
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) != 0) {
        const int error = errno;
        if (error == ENOENT && ::lstat(destination.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return {0, true};
        }
        if (error != ENOENT) {
            return {error};
        }
        return {WritableDirectory(DirectoryOf(destination), comingDirectories)};
    }
    if (source != nullptr && !inPlace && existing.st_dev == source->st_dev &&
        existing.st_ino == source->st_ino) {
        return {EACCES}; // converting a file over itself would lose it
    }
    if (S_ISDIR(existing.st_mode)) {
        return {EISDIR};
    }
    if (!S_ISREG(existing.st_mode)) {
        return {::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno};
    }
    // As the recoder: a file without a write bit is read-only for everybody, root included.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return {EACCES};
    }
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
        return {errno};
    }
    // The new file is made beside the old one, which it replaces.
    char resolved[PATH_MAX];
    const std::string target = ::realpath(destination.c_str(), resolved) != nullptr ? resolved : destination;
    return {WritableDirectory(DirectoryOf(target), comingDirectories)};
}

} // namespace kirlet::cli
