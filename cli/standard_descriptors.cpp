#include "standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kirlet::cli {

ClosedStandardDescriptors OccupyClosedStandardDescriptors() {
    ClosedStandardDescriptors closed;
    bool* flags[] = {&closed.input, &closed.output, &closed.errors};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            *flags[fd] = true;
            // The lowest free number is fd itself, the ones below being open by now.
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        }
    }
    return closed;
}

} // namespace kirlet::cli
