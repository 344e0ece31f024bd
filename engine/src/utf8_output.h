#pragma once
// Turns converted Windows-1251 text into UTF-8 on its way to the output, for viewers that expect it.

#include "output_buffer.h"

#include <cstdint>
#include <memory>

namespace kirlet::detail {

// The UTF-8 form of each Windows-1251 byte, 1 to 3 bytes long. 0x98, which Windows-1251 leaves
// unassigned, becomes U+0098 (no conversion ever writes it: no source byte translates to it).
struct Utf8Character {
    std::uint8_t length;
    std::uint8_t bytes[3];
};
const Utf8Character& Utf8Of(std::uint8_t windows1251);

class Utf8Output final : public OutputBuffer {
public:
    // inner must always offer room for three times this buffer's size after a Reserve().
    explicit Utf8Output(OutputBuffer& inner);

    void Flush() override;

    // Hands what is still buffered on to inner.
    void Drain() { Flush(); }

    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    OutputBuffer& inner_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

} // namespace kirlet::detail
