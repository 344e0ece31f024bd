#include "input_reader.h"

#include "kirlet/io_error.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kirlet::detail {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

} // namespace

InputReader::InputReader(int fd, std::string name, std::size_t slack)
    : fd_(fd), name_(std::move(name)), slack_(slack),
      buffer_(TakeBuffer(kPieceSize + slack)) {}

std::span<const std::uint8_t> InputReader::Next() {
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.get(), kPieceSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        ThrowIoError(errno, name_);
    }
    const auto size = static_cast<std::size_t>(got);
    // The line scanner looks past the end of a piece; what it sees there must not be stale text.
    std::fill_n(buffer_.get() + size, slack_, std::uint8_t{0});
    return {buffer_.get(), size};
}

} // namespace kirlet::detail
