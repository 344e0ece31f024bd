#include "reasons.h"

#include "quoted_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::cli {

std::string SystemReason(int errnoValue) {
    char buffer[256];
    return ::strerror_r(errnoValue, buffer, sizeof buffer); // the GNU one, safe on any thread
}

std::string Reason(const IoError& error) {
    std::string reason = error.what();
    const int system = error.systemError() != 0            ? error.systemError()
                       : error.code() > kUnmappedErrnoBase ? error.code() - kUnmappedErrnoBase
                                                           : 0;
    if (system != 0) {
        reason += " (" + SystemReason(system) + ")";
    }
    return reason;
}

std::string Reason(int errnoValue) {
    return Reason(IoError(IoCodeFromErrno(errnoValue), {}, errnoValue));
}

int WhyNotOpened(const std::string& path) {
    if (path.empty()) {
        return ENOENT;
    }
    // Not blocking: a pipe nobody writes to would answer only when somebody does.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    struct stat status {};
    const bool directory = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    return directory ? EISDIR : EIO;
}

std::string Shown(const std::string& path, const Messages& messages) {
    return path == "-" ? std::string(messages(Message::StandardInput)) : QuotedName(path);
}

} // namespace kirlet::cli
