/*
 * Writes output on a second thread while the caller fills the next buffer. The caller writes at
 * cursor up to limit; Flush queues the full buffer and takes an empty one, and WriterLoop writes
 * the queued ones and gives them back. The thread starts at the first Flush, so output that never
 * needs one is written directly by Finish. Write errors cross over in error_ and are thrown on the
 * caller's thread.
 */
#include "async_writer.h"

#include "kirlet/io_error.h"
#include "translator.h"

#include <cerrno>
#include <unistd.h>

namespace kirlet::detail {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// Enough for one buffer being filled, one being written and one waiting between them.
constexpr std::size_t kBufferCount = 3;

} // namespace

int WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            // A write of nothing sets no errno, and trying again could loop forever.
            return ENOSPC;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

AsyncWriter::AsyncWriter(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), handoff_(kBufferCount, kBufferSize, Translator::kOverrun) {
    TakeBuffer();
}

AsyncWriter::~AsyncWriter() {
    if (thread_.joinable()) {
        handoff_.Close();
        thread_.join();
    }
}

void AsyncWriter::ThrowWriteError(int error) {
    // The thread is joined before throwing, so that it no longer uses the descriptor once the
    // caller sees the exception.
    if (thread_.joinable()) {
        handoff_.Close();
        thread_.join();
    }
    ThrowIoError(error, path_);
}

void AsyncWriter::TakeBuffer() {
    current_ = handoff_.TakeEmpty();
    cursor = current_->bytes.get();
    limit = cursor + handoff_.capacity();
}

void AsyncWriter::Submit(bool last) {
    current_->size = static_cast<std::size_t>(cursor - current_->bytes.get());
    current_->last = last;
    submitted_ += current_->size;
    handoff_.PutFull(current_);
    current_ = nullptr;
}

void AsyncWriter::Flush() {
    if (!thread_.joinable()) {
        thread_ = std::thread(&AsyncWriter::WriterLoop, this);
    }
    Submit(false);
    TakeBuffer();
    if (const int error = error_.load(); error != 0) {
        ThrowWriteError(error);
    }
}

void AsyncWriter::Finish() {
    if (!thread_.joinable()) {
        const auto size = static_cast<std::size_t>(cursor - current_->bytes.get());
        submitted_ += size;
        if (const int error = WriteFully(fd_, current_->bytes.get(), size); error != 0) {
            ThrowIoError(error, path_);
        }
        // Emptied so that a second Finish does not write the same bytes again.
        cursor = current_->bytes.get();
        return;
    }
    Submit(true);
    thread_.join();
    if (const int error = error_.load(); error != 0) {
        ThrowIoError(error, path_);
    }
}

void AsyncWriter::WriterLoop() {
    for (;;) {
        Buffer* buffer = handoff_.TakeFull();
        if (buffer == nullptr) {
            return; // the conversion failed; what was queued is of no use
        }
        // After a failure nothing more is written; the converter learns of it when it asks for room.
        if (error_.load() == 0) {
            if (const int error = WriteFully(fd_, buffer->bytes.get(), buffer->size); error != 0) {
                error_.store(error);
            }
        }
        // Read before the buffer is given back, after which the caller may refill it and change
        // the flag. Buffers go back even after an error, or the caller would wait for an empty one
        // without end.
        const bool last = buffer->last;
        handoff_.PutEmpty(buffer);
        if (last) {
            return;
        }
    }
}

} // namespace kirlet::detail
