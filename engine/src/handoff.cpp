/*
 * Circulates a fixed set of buffers between an empty and a full queue, both guarded by one mutex,
 * until closing turns every later take into null.
 */
#include "handoff.h"

#include <algorithm>

namespace kirlet::detail {

Handoff::Handoff(std::size_t count, std::size_t capacity, std::size_t slack)
    : capacity_(capacity), slack_(slack), buffers_(count) {
    for (Buffer& buffer : buffers_) {
        // The queues point into buffers_, so that vector must not be resized after this.
        empty_.push_back(&buffer);
    }
}

Buffer* Handoff::Take(std::deque<Buffer*>& from) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !from.empty(); });
    // Tested before the queue, so closing wins even when a buffer is waiting.
    if (closed_) {
        return nullptr;
    }
    Buffer* buffer = from.front();
    from.pop_front();
    return buffer;
}

void Handoff::Put(std::deque<Buffer*>& to, Buffer* buffer) {
    {
        std::lock_guard lock(mutex_);
        to.push_back(buffer);
    }
    // Takers of both queues wait on this one condition; waking a single thread could pick one
    // whose queue is still empty.
    changed_.notify_all();
}

// A small file needs one buffer only: the others get their memory when first taken.
Buffer* Handoff::TakeEmpty() {
    Buffer* buffer = Take(empty_);
    if (buffer != nullptr && !buffer->bytes) {
        buffer->bytes = TakeBuffer(capacity_ + slack_);
        // Done only when the memory is first taken; a buffer coming round again keeps whatever its
        // slack then holds.
        std::fill_n(buffer->bytes.get() + capacity_, slack_, std::uint8_t{0});
    }
    return buffer;
}
Buffer* Handoff::TakeFull() { return Take(full_); }
void Handoff::PutEmpty(Buffer* buffer) { Put(empty_, buffer); }
void Handoff::PutFull(Buffer* buffer) { Put(full_, buffer); }

void Handoff::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

} // namespace kirlet::detail
