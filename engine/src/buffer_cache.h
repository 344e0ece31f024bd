#pragma once
// Buffers kept between conversions: converting many small files one after another would otherwise map
// and fault in fresh memory for every file, which costs more than converting a small file.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kirlet::detail {

struct ReturnToCache {
    std::size_t size = 0;
    void operator()(std::uint8_t* bytes) const;
};

using CachedBuffer = std::unique_ptr<std::uint8_t[], ReturnToCache>;

// A buffer of size bytes, its contents left as they were. It goes back to the cache when released.
CachedBuffer TakeBuffer(std::size_t size);

} // namespace kirlet::detail
