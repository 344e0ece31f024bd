/*
 * Fills one reused block from a file descriptor, by a single successful read or by as many as a
 * whole piece needs.
 */
#include "input_buffer.h"

#include "translation.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <unistd.h>

namespace kirlet::detail {

namespace {

std::size_t ReadSome(int fd, std::uint8_t* to, std::size_t size, const std::string& name) {
    for (;;) {
        const ssize_t got = ::read(fd, to, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // EINTR means a signal came before any byte was read, so nothing is lost by trying again.
        if (errno != EINTR) {
            ThrowIoError(errno, name);
        }
    }
}

} // namespace

// The kernels look up to two blocks past the end of a piece.
InputBuffer::InputBuffer() : bytes_(std::make_unique<std::uint8_t[]>(kPieceSize + 2 * kOverrun)) {}

std::span<const std::uint8_t> InputBuffer::Read(int fd, const std::string& name) {
    // A short piece is not the end; only an empty one is.
    return {bytes_.get(), ReadSome(fd, bytes_.get(), kPieceSize, name)};
}

std::span<const std::uint8_t> InputBuffer::ReadFull(int fd, const std::string& name) {
    std::size_t size = 0;
    while (size < kPieceSize) {
        const std::size_t got = ReadSome(fd, bytes_.get() + size, kPieceSize - size, name);
        // The end may come mid-piece: 100,000 bytes from a pipe give 65,536, then 34,464, and only
        // the next call returns an empty piece.
        if (got == 0) {
            break;
        }
        size += got;
    }
    return {bytes_.get(), size};
}

} // namespace kirlet::detail
