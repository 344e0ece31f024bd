#pragma once
// An Output that counts what would be written and forgets it: for runs that only look.

#include "output.h"

#include <cstdint>
#include <cstring>

namespace kirlet::detail {

class DiscardingOutput final : public Output {
public:
    DiscardingOutput() {
        cursor = room_.data();
        limit = cursor + kOutputBufferSize;
    }

    void Flush(std::size_t keep) override {
        const auto size = static_cast<std::size_t>(cursor - room_.data()) - keep;
        counted_ += size;
        std::memmove(room_.data(), room_.data() + size, keep);
        cursor = room_.data() + keep;
    }
    void Finish() { Flush(0); }
    std::uint64_t bytesSubmitted() const { return counted_; }

private:
    OutputRoom room_;
    std::uint64_t counted_ = 0;
};

} // namespace kirlet::detail
