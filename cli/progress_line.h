#pragma once
// The line on a terminal (or where --progress puts it) that tells how far a long run has got: files
// done, bytes, speed. It appears only once the run has taken a second, and is wiped before anything
// else is said and at the end. Conversions on any thread add what they have read; only the main thread
// draws.

#include "messages.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kirlet::cli {

class ProgressLine {
public:
    // Shows nothing unless shown is true; on a terminal, the line fits its width.
    ProgressLine(int fd, bool shown, std::size_t files, const Messages& messages);
    ~ProgressLine() { Wipe(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Any thread: more bytes of some file have been read; a file is done.
    void Add(std::uint64_t bytes) { bytes_.fetch_add(bytes, std::memory_order_relaxed); }
    void FileDone() { filesDone_.fetch_add(1, std::memory_order_relaxed); }

    // Main thread: draws the line if it is due.
    void Refresh();
    // Main thread: clears the line, if it is shown, so that a message can take its place.
    void Wipe();

private:
    using Clock = std::chrono::steady_clock;
    void Show(Clock::time_point now);

    int fd_;
    bool enabled_;
    std::size_t files_;
    const Messages& messages_;
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::uint64_t> bytes_{0};
    Clock::time_point started_ = Clock::now();
    Clock::time_point shown_{};
    bool visible_ = false;
};

} // namespace kirlet::cli
