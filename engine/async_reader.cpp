/*
 * Hands out the input in pieces of at most 1 MiB, read by the caller's own thread at first and,
 * for a regular file that fills a piece, by a second thread from then on. Buffers circulate
 * through handoff_: Next gives back the previous one before it takes another. A read error travels
 * inside its buffer and is thrown from Next, on the caller's thread.
 */
#include "async_reader.h"

#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::detail {

namespace {

constexpr std::size_t kPieceSize = 1 << 20;
// While the caller holds one buffer and the reader fills another, the third can wait between them,
// full or empty.
constexpr std::size_t kPieceCount = 3;

bool IsRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

AsyncReader::AsyncReader(int fd, std::string name, std::size_t slack)
    : fd_(fd), name_(std::move(name)), slack_(slack), readAhead_(IsRegularFile(fd)),
      handoff_(kPieceCount, kPieceSize, slack) {}

AsyncReader::~AsyncReader() { Stop(); }

void AsyncReader::Stop() {
    if (thread_.joinable()) {
        // Close comes before join because the loop may be waiting in TakeEmpty, and it leaves
        // there only on a null buffer. After the join the thread is no longer joinable, so the
        // destructor may call Stop again after Next has.
        handoff_.Close();
        thread_.join();
    }
}

void AsyncReader::ReadInto(Buffer* buffer) const {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer->bytes.get(), handoff_.capacity());
        if (got >= 0 || errno != EINTR) {
            buffer->error = got < 0 ? errno : 0;
            buffer->size = got < 0 ? 0 : static_cast<std::size_t>(got);
            break;
        }
    }
    // The line scanner looks past the end of a piece; what it sees there must not be stale text.
    std::fill_n(buffer->bytes.get() + buffer->size, slack_, std::uint8_t{0});
}

std::span<const std::uint8_t> AsyncReader::Next() {
    if (current_ != nullptr) {
        // A full first piece means a large file: read the rest ahead.
        const bool startThread = readAhead_ && !thread_.joinable() && current_->size == handoff_.capacity();
        handoff_.PutEmpty(current_);
        current_ = nullptr;
        // A file of 300000 bytes never gets here with startThread set; one whose first read
        // returns all 1048576 does. Once started, the thread alone reads fd_, which keeps the
        // pieces in file order.
        if (startThread) {
            thread_ = std::thread(&AsyncReader::ReaderLoop, this);
        }
    }
    if (thread_.joinable()) {
        current_ = handoff_.TakeFull();
    } else {
        current_ = handoff_.TakeEmpty();
        ReadInto(current_);
    }
    if (current_->error != 0) {
        const int error = current_->error;
        Stop();
        ThrowIoError(error, name_);
    }
    return {current_->bytes.get(), current_->size};
}

void AsyncReader::ReaderLoop() {
    for (;;) {
        Buffer* buffer = handoff_.TakeEmpty();
        if (buffer == nullptr) {
            return;
        }
        ReadInto(buffer);
        // Worked out before PutFull, since the caller's thread may take the buffer over as soon as
        // it is queued.
        const bool ended = buffer->size == 0 || buffer->error != 0;
        handoff_.PutFull(buffer);
        if (ended) {
            return;
        }
    }
}

} // namespace kirlet::detail
