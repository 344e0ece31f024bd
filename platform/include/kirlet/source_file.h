#pragma once

#include "kirlet/unique_fd.h"

#include <string>
#include <sys/stat.h>

namespace kirlet {

enum class SourceKinds {
    Readable,    // whatever can be read: regular files, devices, pipes; opening a FIFO waits for its writer
    RegularOnly, // regular files only: anything else is refused without waiting on it
};

// Opens path for reading and fills status. A source that cannot be opened, or that is a directory
// (or not a regular file, with RegularOnly), gives an empty UniqueFd; errno then tells why (EISDIR,
// or EINVAL for one that is not regular).
UniqueFd OpenSource(const std::string& path, struct stat* status, SourceKinds kinds = SourceKinds::Readable);

} // namespace kirlet
