#pragma once
// The file a conversion writes: a new file beside the destination that takes its place only when it
// has been written completely, so that a failure leaves the old destination as it was.

#include "kirlet/unique_fd.h"

#include <string>
#include <sys/stat.h>

namespace kirlet::detail {

class DestinationFile {
public:
    // Prepares to write path. source is the opened source's status, or null when there is none;
    // a destination that is that same file is refused. Throws IoError.
    DestinationFile(const std::string& path, const struct stat* source);
    ~DestinationFile();
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    int fd() const { return fd_.get(); }

    // Closes the file and puts it in the destination's place, with the given modification time if
    // there is one (a device written in place keeps its own). Throws IoError, leaving the destination
    // as it was.
    void Commit(const struct timespec* modified = nullptr);

private:
    void OpenInPlace();
    void CreateReplacement(const struct stat* existing);

    std::string path_;   // as the caller named it, for messages
    std::string target_; // the file that is replaced: path_ with its symbolic links followed
    std::string temporary_; // empty when the target is written in place
    UniqueFd fd_;
};

} // namespace kirlet::detail
