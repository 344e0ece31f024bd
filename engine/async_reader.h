#pragma once
// Reads a file ahead of the conversion on a thread of its own, so that the kernel's copy of the next
// piece overlaps converting this one. Pipes, terminals and files that fit in one piece are read
// without a thread: a thread waiting on a terminal could not be stopped at an end-of-file mark.

#include "handoff.h"

#include <cstdint>
#include <span>
#include <string>
#include <thread>

namespace kirlet::detail {

class AsyncReader {
public:
    // name names fd in error messages. Every piece has slack readable bytes after its end, all zero.
    AsyncReader(int fd, std::string name, std::size_t slack);
    ~AsyncReader();
    AsyncReader(const AsyncReader&) = delete;
    AsyncReader& operator=(const AsyncReader&) = delete;

    // The next piece of input, valid until the next call; empty at the end. Throws IoError.
    std::span<const std::uint8_t> Next();

private:
    void ReadInto(Buffer* buffer) const;
    void ReaderLoop();
    void Stop();

    const int fd_;
    const std::string name_;
    const std::size_t slack_;
    const bool readAhead_;
    Handoff handoff_;
    Buffer* current_ = nullptr;
    bool filledOnce_ = false;
    std::thread thread_;
};

} // namespace kirlet::detail
