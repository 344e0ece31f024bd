/*
 * Double duty of the calling thread and a writing thread over a ring of buffers. The caller fills
 * the current buffer through cursor; Flush queues it and moves to the next one, and the thread
 * writes the queue in order. Begin must come before Flush, and Finish or Abandon must end a text
 * before the next Begin. A failed write on the thread is kept in error_ and thrown later on the
 * caller's thread.
 */
#include "writer.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace kirlet::detail {

// A signal that interrupts the write before any byte is taken only repeats the call. Size 0
// succeeds without touching fd.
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
            return ENOSPC;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

Writer::~Writer() {
    if (thread_.joinable()) {
        {
            // Setting stop_ under the lock keeps the thread from missing it between testing its
            // condition and going to sleep. It still writes what is queued before it ends.
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void Writer::Use(std::size_t index) {
    Buffer& buffer = buffers_[index];
    if (!buffer.room) {
        buffer.room = std::make_unique<OutputRoom>();
    }
    current_ = index;
    cursor = buffer.bytes();
    limit = cursor + kOutputBufferSize;
}

void Writer::Begin(int fd, std::string path) {
    // The thread reads fd_ without the lock, so nothing of the previous text may be queued or
    // being written here.
    fd_ = fd;
    path_ = std::move(path);
    submitted_ = 0;
    threadUsed_ = false;
    {
        const std::lock_guard lock(mutex_);
        error_ = 0;
    }
    Use(current_);
}

bool Writer::StartThread() {
    if (thread_.joinable()) {
        return true;
    }
    if (threadFailed_) {
        return false;
    }
    try {
        thread_ = std::thread(&Writer::ThreadLoop, this);
        return true;
    } catch (const std::system_error&) {
        threadFailed_ = true; // no thread for this process now: write on the caller's thread
        return false;
    }
}

void Writer::ThrowIfFailed() {
    int error = 0;
    {
        const std::lock_guard lock(mutex_);
        error = error_;
    }
    if (error != 0) {
        // The lock is released by now, as Abandon takes it again. Once Abandon returns, the thread
        // has no buffer of this text left to write when the exception leaves.
        Abandon();
        ThrowIoError(error, path_);
    }
}

// The last keep bytes are held back and become the start of the next buffer, so keep must not
// exceed what is filled. With 1000 bytes filled and keep 10, 990 are written and 10 carried over.
void Writer::Flush(std::size_t keep) {
    std::uint8_t* const start = buffers_[current_].bytes();
    const auto size = static_cast<std::size_t>(cursor - start) - keep;
    if (!StartThread()) {
        if (const int error = WriteFully(fd_, start, size); error != 0) {
            ThrowIoError(error, path_);
        }
        submitted_ += size;
        // The source and destination overlap when keep is larger than size.
        std::memmove(start, start + size, keep);
        cursor = start + keep;
        return;
    }
    threadUsed_ = true;
    const std::size_t previous = current_;
    Submit(previous, size);
    const std::size_t next = (previous + 1) % kBuffers;
    {
        std::unique_lock lock(mutex_);
        // With all buffers in use the caller stops here until the oldest is written, which bounds
        // the memory.
        changed_.wait(lock, [&] { return !inUse_[next]; });
    }
    Use(next);
    // The thread reads only the first size bytes of the previous buffer; the kept ones follow them.
    std::memcpy(cursor, buffers_[previous].bytes() + size, keep);
    cursor += keep;
    // The error may belong to an earlier buffer than the one just submitted.
    ThrowIfFailed();
}

void Writer::Submit(std::size_t index, std::size_t size) {
    // Set before the lock is taken, so the thread sees the size once it finds the index in the
    // queue.
    buffers_[index].size = size;
    submitted_ += size;
    {
        const std::lock_guard lock(mutex_);
        inUse_[index] = true;
        // The ring cannot overflow, since a buffer is submitted only when it is not in use. With
        // head_ 3 and queued_ 2 the slot is 1.
        queue_[(head_ + queued_) % kBuffers] = index;
        ++queued_;
    }
    // Both sides wait on changed_ for different conditions, so all are woken.
    changed_.notify_all();
}

void Writer::WaitUntilWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        for (const bool used : inUse_) {
            if (used) {
                return false;
            }
        }
        return true;
    });
}

void Writer::Finish() {
    std::uint8_t* const start = buffers_[current_].bytes();
    const auto size = static_cast<std::size_t>(cursor - start);
    if (!threadUsed_) {
        submitted_ += size;
        cursor = start;
        if (const int error = WriteFully(fd_, start, size); error != 0) {
            ThrowIoError(error, path_);
        }
        return;
    }
    Submit(current_, size);
    WaitUntilWritten();
    current_ = (current_ + 1) % kBuffers;
    ThrowIfFailed();
}

void Writer::Abandon() {
    {
        std::unique_lock lock(mutex_);
        // What is queued is of no use; the buffer being written is waited for.
        for (; queued_ > 0; --queued_, head_ = (head_ + 1) % kBuffers) {
            // Queued buffers are freed here because the thread will never take them; the one it
            // has already taken stays in use until its write returns.
            inUse_[queue_[head_]] = false;
        }
    }
    WaitUntilWritten();
}

void Writer::ThreadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || queued_ > 0; });
        if (queued_ == 0) {
            return; // stop_, and nothing left to write
        }
        const std::size_t index = queue_[head_];
        head_ = (head_ + 1) % kBuffers;
        --queued_;
        // After a failure the remaining buffers are released unwritten, so that a waiting caller
        // still gets on and no later part follows a gap.
        const bool write = error_ == 0;
        // Writing without the lock lets the caller submit meanwhile; inUse_ keeps it from
        // refilling this buffer.
        lock.unlock();
        const int error = write ? WriteFully(fd_, buffers_[index].bytes(), buffers_[index].size) : 0;
        lock.lock();
        if (error != 0 && error_ == 0) {
            error_ = error;
        }
        inUse_[index] = false;
        changed_.notify_all();
    }
}

} // namespace kirlet::detail
