#pragma once
// Reads the input in pieces small enough to stay in the processor's cache while they are converted.
// (Reading ahead on a second thread was measured and gained nothing: the data then had to travel
// between the processors' caches, which cost what the overlap saved.)

#include "buffer_cache.h"

#include <cstdint>
#include <span>
#include <string>

namespace kirlet::detail {

class InputReader {
public:
    // name names fd in error messages. Every piece has slack readable bytes after its end, all zero.
    InputReader(int fd, std::string name, std::size_t slack);

    // The next piece of input, valid until the next call; empty at the end. Throws IoError.
    std::span<const std::uint8_t> Next();

private:
    const int fd_;
    const std::string name_;
    const std::size_t slack_;
    CachedBuffer buffer_;
};

} // namespace kirlet::detail
