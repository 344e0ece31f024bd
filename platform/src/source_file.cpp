/*
 * Opens a source first and judges its type from the open descriptor, so the status describes the
 * very file that will be read.
 */
#include "kirlet/source_file.h"

#include <cerrno>
#include <fcntl.h>

namespace kirlet {

UniqueFd OpenSource(const std::string& path, struct stat* status, SourceKinds kinds) {
    // Opening a FIFO without O_NONBLOCK waits until somebody writes to it.
    const int wait = kinds == SourceKinds::RegularOnly ? O_NONBLOCK : 0;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | wait));
    if (!fd) {
        return fd;
    }
    if (::fstat(fd.get(), status) != 0) {
        fd.reset();
        return fd;
    }
    if (S_ISDIR(status->st_mode) || (kinds == SourceKinds::RegularOnly && !S_ISREG(status->st_mode))) {
        fd.reset();
        // Set after reset(), because closing a descriptor may change errno.
        errno = S_ISDIR(status->st_mode) ? EISDIR : EINVAL;
        return fd;
    }
    // Non-blocking mode was wanted only for the opening; later reads should wait normally.
    if (wait != 0) {
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace kirlet
