#pragma once

#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

// Room that converted lines are written into. Past limit there is always Translator::kOverrun bytes
// of slack that the vector kernels may scribble on.
class OutputBuffer {
public:
    std::uint8_t* cursor = nullptr;
    std::uint8_t* limit = nullptr;

    void Reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(limit - cursor) < bytes) {
            Flush();
        }
    }

    // Hands the filled part on and provides fresh room of at least the buffer's size.
    virtual void Flush() = 0;

protected:
    ~OutputBuffer() = default;
};

} // namespace kirlet::detail
