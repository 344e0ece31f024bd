/*
 * Reads a descriptor on a second thread into a ring of slots that the converting thread empties in
 * the same order. The count of filled slots, changed under the mutex, decides who owns a slot: the
 * reader fills one before counting it, and Next gives it back only when called again. An empty
 * piece or an error ends the reading.
 */
#include "read_ahead.h"

#include "translation.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace kirlet::detail {

ReadAhead::~ReadAhead() {
    Stop();
}

// Any earlier thread must have been stopped first, since assigning over a joinable std::thread
// ends the program. The slots' memory is kept from one start to the next.
bool ReadAhead::Start(int fd, const std::string& name) {
    fd_ = fd;
    name_ = name;
    for (Slot& slot : slots_) {
        if (!slot.bytes) {
            slot.bytes = std::make_unique<std::uint8_t[]>(kPieceSize + 2 * kOverrun);
        }
        slot.size = 0;
        slot.error = 0;
    }
    head_ = 0;
    filled_ = 0;
    stop_ = false;
    holding_ = false;
    try {
        thread_ = std::thread(&ReadAhead::Read, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ReadAhead::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // A read already under way is not interrupted, so this waits until it returns.
    thread_.join();
}

std::span<const std::uint8_t> ReadAhead::Next() {
    std::unique_lock lock(mutex_);
    if (holding_) {
        holding_ = false;
        head_ = (head_ + 1) % kSlots;
        --filled_;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return filled_ > 0; });
    Slot& slot = slots_[head_];
    if (slot.error != 0) {
        ThrowIoError(slot.error, name_);
    }
    // The empty last piece is not held: its slot stays at the head, so a further call returns
    // empty again instead of waiting for a thread that has ended. An error is likewise thrown
    // again.
    holding_ = slot.size > 0;
    return {slot.bytes.get(), slot.size};
}

// Fills the free slots in order; an empty piece or an error is the last.
void ReadAhead::Read() {
    std::size_t tail = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || filled_ < kSlots; });
            if (stop_) {
                return;
            }
        }
        Slot& slot = slots_[tail];
        ssize_t got = 0;
        do {
            got = ::read(fd_, slot.bytes.get(), kPieceSize);
        } while (got < 0 && errno == EINTR);
        slot.error = got < 0 ? errno : 0;
        slot.size = got > 0 ? static_cast<std::size_t>(got) : 0;
        {
            const std::lock_guard lock(mutex_);
            ++filled_;
        }
        changed_.notify_all();
        if (got <= 0) {
            return;
        }
        tail = (tail + 1) % kSlots;
    }
}

} // namespace kirlet::detail
