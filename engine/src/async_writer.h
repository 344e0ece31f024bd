#pragma once
// Writes filled output buffers to a file descriptor on a thread of its own, so that converting the
// next buffer overlaps the kernel's copy of the last one. A file that fits in one buffer is written
// without a thread.

#include "handoff.h"
#include "output_buffer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kirlet::detail {

class AsyncWriter final : public OutputBuffer {
public:
    // path names fd in error messages.
    AsyncWriter(int fd, std::string path);
    ~AsyncWriter();
    AsyncWriter(const AsyncWriter&) = delete;
    AsyncWriter& operator=(const AsyncWriter&) = delete;

    // Throws IoError when an earlier write failed.
    void Flush() override;

    // Writes everything still buffered and waits for it. Throws IoError on any failure.
    void Finish();

    std::uint64_t bytesSubmitted() const { return submitted_; }

private:
    void Submit(bool last);
    void TakeBuffer();
    void WriterLoop();
    [[noreturn]] void ThrowWriteError(int error);

    const int fd_;
    const std::string path_;
    Handoff handoff_;
    Buffer* current_ = nullptr;
    std::uint64_t submitted_ = 0;
    std::atomic<int> error_{0}; // errno of the first failed write
    std::thread thread_;
};

// Writes all of data to fd, retrying short writes. Answers 0, or the errno of the failure
// (ENOSPC when the device accepts no more bytes).
int WriteFully(int fd, const std::uint8_t* data, std::size_t size);

} // namespace kirlet::detail
