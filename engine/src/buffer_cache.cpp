/*
 * Keeps released buffers in a process-wide list under a mutex. TakeBuffer hands out a kept one of
 * exactly the wanted size or allocates, and the pointer's deleter puts it back, or frees it when
 * the list is full.
 */
#include "buffer_cache.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kirlet::detail {

namespace {

// Enough for one conversion's input piece and output buffers.
constexpr std::size_t kMaxKept = 6;

struct Kept {
    std::size_t size;
    std::uint8_t* bytes;
};

struct Cache {
    std::mutex mutex;
    std::vector<Kept> buffers; // guarded by mutex

    ~Cache() {
        for (const Kept& kept : buffers) {
            delete[] kept.bytes;
        }
    }
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

} // namespace

CachedBuffer TakeBuffer(std::size_t size) {
    Cache& cache = TheCache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto found = std::find_if(cache.buffers.begin(), cache.buffers.end(),
                                        [size](const Kept& kept) { return kept.size == size; });
        if (found != cache.buffers.end()) {
            std::uint8_t* bytes = found->bytes;
            // Taken off the list under the same lock that found it, so two threads cannot get the
            // same bytes.
            cache.buffers.erase(found);
            return CachedBuffer(bytes, ReturnToCache{size});
        }
    }
    return CachedBuffer(new std::uint8_t[size], ReturnToCache{size});
}

void ReturnToCache::operator()(std::uint8_t* bytes) const {
    Cache& cache = TheCache();
    {
        const std::lock_guard lock(cache.mutex);
        // With six buffers kept, a seventh is freed below, after the lock is gone.
        if (cache.buffers.size() < kMaxKept) {
            cache.buffers.push_back(Kept{size, bytes});
            return;
        }
    }
    delete[] bytes;
}

} // namespace kirlet::detail
