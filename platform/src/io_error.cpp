#include "kirlet/io_error.h"

#include <cerrno>

namespace kirlet {

std::string IoErrorMessage(int code) {
    switch (code) {
    case kFileNotFound:
        return "File not found";
    case kPathNotFound:
        return "Invalid filename";
    case kTooManyOpenFiles:
        return "Too many open files";
    case kAccessDenied:
        return "File access denied";
    case kInvalidDrive:
        return "Invalid drive";
    case kReadBeyondEndOfFile:
        return "Read beyond end of file";
    case kDiskFull:
        return "Disk full";
    case kInvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

// How Linux errors become the codes above:
//   ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP      -> 3   a directory of the path is missing or is a file
//   EMFILE, ENFILE                            -> 4
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY     -> 5   no right to write, read-only volume, a directory
//   ENODEV                                    -> 15  the volume is gone
//   ENOSPC, EDQUOT, EFBIG                     -> 101 (a write that stores less than asked is 101 too)
//   anything else                             -> 1000 + errno, shown as "I/O error <code>"
// A source that cannot be opened is not an error at all: RecodeFile answers false.
int IoCodeFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return kAccessDenied;
    case ENODEV:
        return kInvalidDrive;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kDiskFull;
    default:
        return kUnmappedErrnoBase + errnoValue;
    }
}

IoError::IoError(int code, std::string path, int systemError, Refusal refusal)
    : std::runtime_error(IoErrorMessage(code)), code_(code), path_(std::move(path)),
      systemError_(systemError), refusal_(refusal) {}

void ThrowIoError(int errnoValue, const std::string& path) {
    throw IoError(IoCodeFromErrno(errnoValue), path, errnoValue);
}

void ThrowRefusal(Refusal refusal, const std::string& path, int systemError) {
    throw IoError(kAccessDenied, path, systemError, refusal);
}

AttributeError::AttributeError(std::string path, std::string attribute, int systemError)
    : IoError(kAccessDenied, std::move(path), systemError, Refusal::AttributeNotKept),
      attribute_(std::move(attribute)) {}

} // namespace kirlet
