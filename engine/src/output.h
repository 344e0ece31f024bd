#pragma once
// Room that converted text is written into.

#include "translation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kirlet::detail {

// Past limit there are always kOverrun bytes that the kernels may scribble on. The byte before the
// start of each buffer is never a space: counting the trailing spaces of what was written stops there.
class Output {
public:
    std::uint8_t* cursor = nullptr;
    std::uint8_t* limit = nullptr;

    // Hands on everything written but the last keep bytes, which move to the start of fresh room.
    virtual void Flush(std::size_t keep) = 0;

    // Makes sure of room bytes at cursor, for writers that never take bytes back.
    void Ensure(std::size_t room) {
        if (static_cast<std::size_t>(limit - cursor) < room) {
            Flush(0);
        }
    }

protected:
    ~Output() = default;
};

// Every buffer behind an Output holds at least this much, so that one piece of input always fits.
inline constexpr std::size_t kOutputBufferSize = 512 * 1024;

// A buffer of kOutputBufferSize bytes with the slack after it and the byte before it; data() is where
// text starts.
class OutputRoom {
public:
    OutputRoom() : bytes_(std::make_unique<std::uint8_t[]>(1 + kOutputBufferSize + kOverrun)) {
        bytes_[0] = 0;
    }
    std::uint8_t* data() const { return bytes_.get() + 1; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

} // namespace kirlet::detail
