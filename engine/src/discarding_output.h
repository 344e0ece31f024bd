#pragma once
// An Output that counts what would be written and forgets it: for runs that only look.

#include "output.h"

#include <cstdint>
#include <memory>

namespace kirlet::detail {

class DiscardingOutput final : public Output {
public:
    DiscardingOutput() : bytes_(std::make_unique<std::uint8_t[]>(kOutputBufferSize + kOverrun)) {
        cursor = bytes_.get();
        limit = cursor + kOutputBufferSize;
    }

    void Flush(std::size_t keep) override {
        const auto size = static_cast<std::size_t>(cursor - bytes_.get()) - keep;
        counted_ += size;
        for (std::size_t i = 0; i < keep; ++i) {
            bytes_[i] = bytes_[size + i];
        }
        cursor = bytes_.get() + keep;
    }
    void Finish() { Flush(0); }
    std::uint64_t bytesSubmitted() const { return counted_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint64_t counted_ = 0;
};

} // namespace kirlet::detail
