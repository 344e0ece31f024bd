#pragma once
// Closing files on threads of their own. The last close of a file that a replacement has unlinked
// frees its blocks, which on a volume mounted with online discard waits for the device: done here,
// it no longer holds up the conversion of the next file.

#include "kirlet/unique_fd.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kirlet::cli {

class BackgroundClose {
public:
    // Files given and not yet being closed, at most; enough to keep the closers busy.
    static constexpr std::size_t kMostWaiting = 64;

    // Up to threads closers, started with the first file, as many as can be; with none, Close closes
    // at once.
    explicit BackgroundClose(unsigned threads) : most_(threads) {}
    // Closes what is still waiting.
    ~BackgroundClose();
    BackgroundClose(const BackgroundClose&) = delete;
    BackgroundClose& operator=(const BackgroundClose&) = delete;

    // Any thread. Waits while many files are waiting already, so that they stay few.
    void Close(UniqueFd file);

private:
    void Start();
    void Work();

    unsigned most_;
    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::condition_variable room_;
    std::deque<UniqueFd> files_;
    std::vector<std::thread> threads_;
    bool ending_ = false;
};

// Whether holding a file that a replacement unlinks, and closing it later, pays on the volume of
// directory: true where the blocks are freed by the local kernel; false on network volumes, where a
// file still open is kept under a new name instead.
bool FreesReplacedFilesLocally(const std::string& directory);

} // namespace kirlet::cli
