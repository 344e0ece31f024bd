#include "output_space.h"

#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::detail {

namespace {

constexpr int kPipeSize = 1 << 20;

} // namespace

OutputKind KindOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return OutputKind::Device;
    }
    if (S_ISREG(status.st_mode)) {
        return OutputKind::File;
    }
    if (S_ISFIFO(status.st_mode)) {
        return OutputKind::Pipe;
    }
    if (S_ISSOCK(status.st_mode)) {
        return OutputKind::Socket;
    }
    return OutputKind::Device;
}

void EnlargePipe(int fd) {
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    // A user over the system's limit of pipe memory gets no more; one asking above its limit of a
    // pipe's size may still have a quarter of it.
    for (const int wanted : {kPipeSize, kPipeSize / 4}) {
        if (size < 0 || size >= wanted || ::fcntl(fd, F_SETPIPE_SZ, wanted) >= 0) {
            return;
        }
    }
}

ReservedSpace::ReservedSpace(int fd, std::uint64_t bytes) : fd_(fd) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (bytes == 0 || at < 0 || KindOf(fd) != OutputKind::File) {
        return;
    }
    taken_ = true; // even a failed reservation may have taken part of the space
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes)) != 0) {
        GiveBack(); // at once: what it took could be what the text itself needs
        taken_ = false;
    }
}

ReservedSpace::~ReservedSpace() {
    if (taken_) {
        GiveBack();
    }
}

// Truncating a file to the size it has frees the blocks reserved past its end, and changes no byte.
void ReservedSpace::GiveBack() const {
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, status.st_size);
    }
}

} // namespace kirlet::detail
