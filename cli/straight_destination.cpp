/*
 * Works out from a path whether output goes to a descriptor the process already holds or to a
 * device, and opens it accordingly. WritesStraight and OpenStraightDestination apply the same two
 * tests, descriptor name and then file type, so a change to one has to be made in the other.
 * CompareEnds stands apart and looks only at descriptors already open.
 */
#include "straight_destination.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::cli {

namespace {

// The descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
std::optional<int> DescriptorNamed(std::string_view path) {
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (path.starts_with(prefix)) {
            const std::string_view digits = path.substr(prefix.size());
            int fd = -1;
            // The number must fill the whole rest of the name: /dev/fd/3 gives 3, while /dev/fd/3x
            // stops at the x and is not taken. /dev/fd/-1 does parse, but OpenDescriptorNamed then
            // drops it, as no such descriptor can be open.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
                return fd;
            }
        }
    }
    return std::nullopt;
}

// The descriptor itself, as the shell takes these names: opening the name again would start a
// regular file over at its beginning, and fails for a socket.
std::optional<int> OpenDescriptorNamed(std::string_view path) {
    const std::optional<int> named = DescriptorNamed(path);
    return named && ::fcntl(*named, F_GETFD) != -1 ? named : std::nullopt;
}

bool IsDevice(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a device counts as a device, and a dangling link fails here
    // and gives false.
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

} // namespace

bool WritesStraight(const std::string& path) {
    return OpenDescriptorNamed(path).has_value() || IsDevice(path);
}

UniqueFd OpenStraightDestination(const std::string& path) {
    if (const std::optional<int> named = OpenDescriptorNamed(path)) {
        // The copy shares the original's file offset, so output goes on from where that stands,
        // and closing the copy leaves the original open.
        UniqueFd fd(::fcntl(*named, F_DUPFD_CLOEXEC, 0));
        if (!fd) {
            ThrowIoError(errno, path);
        }
        return fd;
    }
    if (!IsDevice(path)) {
        return UniqueFd();
    }
    UniqueFd fd;
    do {
        // Without O_CREAT, a device that has vanished since IsDevice looked gives an error instead
        // of a new regular file.
        fd.reset(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    } while (!fd && errno == EINTR);
    if (!fd) {
        ThrowIoError(errno, path);
    }
    return fd;
}

SameEnds CompareEnds(int inputFd, int outputFd) {
    struct stat in {};
    struct stat out {};
    if (::fstat(inputFd, &in) != 0 || ::fstat(outputFd, &out) != 0 || !S_ISREG(in.st_mode) ||
        !S_ISREG(out.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) {
        return SameEnds::No;
    }
    const off_t position = ::lseek(inputFd, 0, SEEK_CUR);
    // In a 100-byte file, offset 100 gives NothingToRead and offset 40 ReadsItsOutput; a failed
    // lseek (-1) also counts as ReadsItsOutput.
    return position >= 0 && position >= in.st_size ? SameEnds::NothingToRead : SameEnds::ReadsItsOutput;
}

} // namespace kirlet::cli
