#pragma once
// Buffers passed in order between the converting thread and the thread that writes them.

#include "buffer_cache.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kirlet::detail {

struct Buffer {
    CachedBuffer bytes;
    std::size_t size = 0; // bytes in use
    bool last = false;    // nothing follows this buffer
};

class Handoff {
public:
    // count buffers of capacity bytes each, plus slack bytes after each that may be read or scribbled on.
    Handoff(std::size_t count, std::size_t capacity, std::size_t slack);

    // Both block until a buffer is there; null once Close() was called.
    Buffer* TakeEmpty();
    Buffer* TakeFull();

    void PutEmpty(Buffer* buffer);
    void PutFull(Buffer* buffer);

    // Wakes both sides for good; buffers still queued are dropped.
    void Close();

    std::size_t capacity() const { return capacity_; }

private:
    Buffer* Take(std::deque<Buffer*>& from);
    void Put(std::deque<Buffer*>& to, Buffer* buffer);

    const std::size_t capacity_;
    const std::size_t slack_;
    std::vector<Buffer> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Buffer*> empty_; // guarded by mutex_
    std::deque<Buffer*> full_;  // guarded by mutex_
    bool closed_ = false;       // guarded by mutex_
};

} // namespace kirlet::detail
