#pragma once
// Room that converted text is written into.

#include "translation.h"

#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

// Past limit there are always kOverrun bytes that the kernels may scribble on.
class Output {
public:
    std::uint8_t* cursor = nullptr;
    std::uint8_t* limit = nullptr;

    // Makes sure of room bytes at cursor. The last keep bytes written (never more than 255) may still be
    // taken back, so they stay in front of the cursor.
    void Ensure(std::size_t room, std::size_t keep) {
        if (static_cast<std::size_t>(limit - cursor) < room) {
            Flush(keep);
        }
    }

    // Hands on everything written but the last keep bytes, which move to the start of fresh room.
    virtual void Flush(std::size_t keep) = 0;

protected:
    ~Output() = default;
};

// Every buffer behind an Output holds at least this much, so that one piece of input always fits.
inline constexpr std::size_t kOutputBufferSize = 256 * 1024;

} // namespace kirlet::detail
