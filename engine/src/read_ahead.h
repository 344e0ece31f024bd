#pragma once
// Reads a file ahead on a thread of its own, so that the converting thread only converts: while it
// works on one piece the next ones are being read.

#include "input_buffer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace kirlet::detail {

class ReadAhead final : public PieceSource {
public:
    ReadAhead() = default;
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading fd from where it stands; false, having read nothing, when no thread can be started.
    bool Start(int fd, const std::string& name);
    // The next piece, empty at the end; the piece before it goes back to be filled. Throws IoError.
    std::span<const std::uint8_t> Next() override;
    // Stops reading and waits for the thread, however far it got.
    void Stop();

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        int error = 0;
    };

    void Read();

    int fd_ = -1;
    std::string name_;
    Slot slots_[kSlots];
    bool holding_ = false; // the converting thread holds the slot at head_

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t head_ = 0;   // the next slot to hand out; guarded by mutex_
    std::size_t filled_ = 0; // slots read and not yet given back; guarded by mutex_
    bool stop_ = false;      // guarded by mutex_
    std::thread thread_;
};

} // namespace kirlet::detail
