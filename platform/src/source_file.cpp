#include "kirlet/source_file.h"

#include <fcntl.h>

namespace kirlet {

UniqueFd OpenSource(const std::string& path, struct stat* status) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (fd && (::fstat(fd.get(), status) != 0 || S_ISDIR(status->st_mode))) {
        fd.reset();
    }
    return fd;
}

} // namespace kirlet
