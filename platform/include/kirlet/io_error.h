#pragma once
// The I/O error of Кирлет: a code in the numbering users of the DOS program knew, and its message.

#include <stdexcept>
#include <string>

namespace kirlet {

enum IoCode : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kReadBeyondEndOfFile = 100,
    kDiskFull = 101,
    kInvalidNumericInput = 106,
};

// A Linux error that has no code above becomes kUnmappedErrnoBase + errno.
inline constexpr int kUnmappedErrnoBase = 1000;

// "File not found", ..., or "I/O error <code>" for a code without a message of its own.
std::string IoErrorMessage(int code);

// The code for a Linux errno value; the mapping is documented in io_error.cpp.
int IoCodeFromErrno(int errnoValue);

// Why the program itself refused to go on, where the system saw nothing wrong.
enum class Refusal {
    None,
    SameFile,         // the destination is the source itself: converting would lose it
    DanglingLink,     // the destination is a symbolic link to nothing: writing would create its target
    Exists,           // the destination exists and was not to be overwritten (made earlier in the same run)
    ReadOnly,         // the destination has no write permission: replacing it was not asked for
    OwnerNotKept,     // the replacement could not be given the owner and group of the file it replaces
    AttributeNotKept, // an extended attribute (an ACL) of the file replaced could not be carried over
};

class IoError : public std::runtime_error {
public:
    // path names the file the error concerns; it is not part of what(). systemError is the errno the
    // system gave, 0 when there was none (a refusal of our own, a short write).
    explicit IoError(int code, std::string path = {}, int systemError = 0, Refusal refusal = Refusal::None);

    int code() const noexcept { return code_; }
    const std::string& path() const noexcept { return path_; }
    int systemError() const noexcept { return systemError_; }
    Refusal refusal() const noexcept { return refusal_; }

private:
    int code_;
    std::string path_;
    int systemError_;
    Refusal refusal_;
};

// A replacement that would lose an extended attribute of the file it replaces (or, with the source's
// permissions kept, the source's ACL): the file is left as it was. systemError says why.
class AttributeError : public IoError {
public:
    AttributeError(std::string path, std::string attribute, int systemError);
    const std::string& attribute() const noexcept { return attribute_; }

private:
    std::string attribute_;
};

// Throws the IoError for errnoValue concerning path.
[[noreturn]] void ThrowIoError(int errnoValue, const std::string& path);

// Throws the IoError of a refusal concerning path; all of them read "File access denied". systemError
// is what the system said, where it said something.
[[noreturn]] void ThrowRefusal(Refusal refusal, const std::string& path, int systemError = 0);

} // namespace kirlet
