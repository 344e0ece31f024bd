#pragma once
// What a conversion's output descriptor is, and the room made for a large text there before it is
// written: the space of a file taken ahead (and the rest given back at the end), a pipe enlarged.

#include <cstdint>

namespace kirlet::detail {

enum class OutputKind {
    File,   // a regular file
    Pipe,   // a pipe or FIFO
    Socket, // written as a stream, with no room to change
    Device, // a character device, such as /dev/null or a terminal
};

OutputKind KindOf(int fd);

// Enlarges a pipe to hold a MiB, or as much as the system allows, so that writer and reader on its two
// ends take turns a MiB at a time instead of 64 KiB. A pipe already as large keeps its size.
void EnlargePipe(int fd);

// The space for about bytes more of a regular file taken from where fd stands, the file's size left as
// it is (so that a reader, or a failure, never sees a longer file); what is not written gives back its
// space when this ends. Where a file system takes no such reservation, nothing happens.
class ReservedSpace {
public:
    ReservedSpace(int fd, std::uint64_t bytes);
    ~ReservedSpace();
    ReservedSpace(const ReservedSpace&) = delete;
    ReservedSpace& operator=(const ReservedSpace&) = delete;

    bool taken() const { return taken_; }

private:
    void GiveBack() const;

    int fd_;
    bool taken_ = false;
};

} // namespace kirlet::detail
