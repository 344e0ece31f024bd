#pragma once

#include "kirlet/unique_fd.h"

#include <string>
#include <sys/stat.h>

namespace kirlet {

// Opens path for reading and fills status. A source that cannot be opened, or that is a directory,
// gives an empty UniqueFd.
UniqueFd OpenSource(const std::string& path, struct stat* status);

} // namespace kirlet
