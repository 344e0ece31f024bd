#pragma once
// Writes converted text to a file descriptor. A text that fits in one buffer is written at the end by
// the converting thread; a longer one is written by a thread of its own while the next buffer fills,
// so that converting overlaps the kernel's copy. The thread and the buffers are kept from one text to
// the next. Where no thread can be started, everything is written on the converting thread.

#include "output.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kirlet::detail {

class Writer final : public Output {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts a text for fd; path names it in error messages.
    void Begin(int fd, std::string path);
    // Throws IoError when an earlier write failed.
    void Flush(std::size_t keep) override;
    // Writes what is left and waits for all of it. Throws IoError on any failure.
    void Finish();
    // Drops what is not written yet; after a failure elsewhere.
    void Abandon();

    std::uint64_t bytesSubmitted() const { return submitted_; }

private:
    static constexpr std::size_t kBuffers = 4;
    struct Buffer {
        std::unique_ptr<OutputRoom> room; // made when first used: a short text needs one buffer only
        std::size_t size = 0;
        std::uint8_t* bytes() const { return room->data(); }
    };

    void Use(std::size_t index);
    bool StartThread();
    void Submit(std::size_t index, std::size_t size);
    void WaitUntilWritten();
    void ThreadLoop();
    void ThrowIfFailed();

    int fd_ = -1;
    std::string path_;
    Buffer buffers_[kBuffers];
    std::size_t current_ = 0;
    std::uint64_t submitted_ = 0;
    bool threadFailed_ = false; // the system refused a thread once: write on the caller's thread

    // Shared with the thread, guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t queue_[kBuffers] = {}; // buffers to write, in order: a ring
    std::size_t head_ = 0;
    std::size_t queued_ = 0;
    bool inUse_[kBuffers] = {}; // queued or being written
    bool threadUsed_ = false;   // this text went through the thread
    bool stop_ = false;
    int error_ = 0; // errno of the first failed write of this text
    std::thread thread_;
};

// Writes all of data to fd, retrying short writes. Answers 0, or the errno of the failure (ENOSPC when
// the device takes no more bytes).
int WriteFully(int fd, const std::uint8_t* data, std::size_t size);

} // namespace kirlet::detail
