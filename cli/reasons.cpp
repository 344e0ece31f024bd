/*
 * Puts failures into words and finds the errno behind them. Both forms of Reason end in the same
 * wording, because the one for a bare errno first wraps it in an IoError. The errno from
 * SystemErrorOf then serves twice: it helps WordsFor choose the message, and its system text
 * follows in parentheses.
 */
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
    // The GNU function may return a string of its own and leave buffer untouched, so its result is
    // what counts.
    return ::strerror_r(errnoValue, buffer, sizeof buffer); // the GNU one, safe on any thread
}

int SystemErrorOf(const IoError& error) {
    if (error.systemError() != 0) {
        return error.systemError();
    }
    // An errno without a code of its own travels as an offset: kUnmappedErrnoBase + 5 gives 5.
    return error.code() > kUnmappedErrnoBase ? error.code() - kUnmappedErrnoBase : 0;
}

namespace {

Message WordsFor(int code, int system) {
    switch (code) {
    case kFileNotFound:
        return Message::IoFileNotFound;
    case kPathNotFound: // said of a directory of the path that is missing, too
        return system == ENOENT ? Message::IoPathNotFound : Message::IoInvalidFilename;
    case kTooManyOpenFiles:
        return Message::IoTooManyOpenFiles;
    case kAccessDenied:
        return Message::IoAccessDenied;
    case kInvalidDrive:
        return Message::IoInvalidDrive;
    case kReadBeyondEndOfFile:
        return Message::IoReadBeyondEndOfFile;
    case kDiskFull:
        return Message::IoDiskFull;
    case kInvalidNumericInput:
        return Message::IoInvalidNumericInput;
    default:
        return Message::IoOther;
    }
}

} // namespace

std::string Reason(const IoError& error, const Messages& messages) {
    const int system = SystemErrorOf(error);
    std::string reason(messages(WordsFor(error.code(), system)));
    // Zero means no errno is known, and the system's text for it would speak of success.
    if (system != 0) {
        reason += " (" + SystemReason(system) + ")";
    }
    return reason;
}

std::string Reason(int errnoValue, const Messages& messages) {
    return Reason(IoError(IoCodeFromErrno(errnoValue), {}, errnoValue), messages);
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
    // A directory opens for reading without error, so only its status gives it away.
    struct stat status {};
    const bool directory = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    // EIO stands in when this second open succeeds on something else, so the result is never zero.
    return directory ? EISDIR : EIO;
}

std::string Shown(const std::string& path, const Messages& messages) {
    return path == "-" ? std::string(messages(Message::StandardInput)) : QuotedName(path);
}

} // namespace kirlet::cli
