/*
 * Hands open files from callers to a few threads that close them. Close starts those threads with
 * the first file and queues each file under mutex_; Work takes them from the front, oldest first.
 * waiting_ wakes the closers, room_ the callers held up by a full queue. The destructor sets
 * ending_ and joins, and since Work returns only on an empty queue, what was queued is still
 * closed.
 */
#include "background_close.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <system_error>

namespace kirlet::cli {

BackgroundClose::~BackgroundClose() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    waiting_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void BackgroundClose::Close(UniqueFd file) {
    if (!file) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (!started_) {
        Start();
    }
    if (threads_.empty()) {
        return; // closed as file goes
    }
    room_.wait(lock, [this] { return files_.size() < kMostWaiting; });
    files_.push_back(std::move(file));
    lock.unlock();
    waiting_.notify_one();
}

void BackgroundClose::Start() {
    started_ = true;
    for (unsigned i = 0; i < most_; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // those started do the work, or Close does it itself
        }
    }
}

void BackgroundClose::Work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        waiting_.wait(lock, [this] { return ending_ || !files_.empty(); });
        if (files_.empty()) {
            return; // ending, and nothing left
        }
        UniqueFd file = std::move(files_.front());
        files_.pop_front();
        // Unlocked before the reset, so that a slow close holds up neither callers nor the other
        // closers.
        lock.unlock();
        room_.notify_one();
        file.reset();
    }
}

bool FreesReplacedFilesLocally(const std::string& directory) {
    struct statfs volume {};
    // A volume that cannot be asked counts as not local, like an unlisted one.
    if (::statfs(directory.c_str(), &volume) != 0) {
        return false;
    }
    switch (volume.f_type) {
    case EXT4_SUPER_MAGIC: // and ext2, ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace kirlet::cli
