#pragma once
// The file a conversion writes: a new file beside the destination, unnamed where the file system allows
// it, that takes the destination's place only when it has been written completely. A failure, or a
// signal that ends the process, leaves an existing destination as it was and no file behind.

#include "kirlet/recode.h"
#include "kirlet/unique_fd.h"

#include <random>
#include <string>
#include <sys/stat.h>

namespace kirlet::detail {

struct DestinationRules {
    const struct stat* source = nullptr; // the opened source, or null when there is none
    bool inPlace = false;                // the destination may be the source itself
    bool noClobber = false;              // an existing destination is refused
    bool keepMode = false;               // the new file gets the source's permission bits exactly
    bool namedTemporaryOnly = false;
    InterruptCleanup* cleanup = nullptr;
    std::minstd_rand* names = nullptr; // draws the names of named temporary files
};

class DestinationFile {
public:
    // Prepares to write path. Throws IoError: for the system's failures, and refusing a destination that
    // is the source itself (unless inPlace), that exists (with noClobber), or that is a symbolic link
    // to nothing.
    DestinationFile(const std::string& path, const DestinationRules& rules);
    ~DestinationFile();
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    int fd() const { return fd_.get(); }

    // Closes the file and puts it in the destination's place, with the given times where they are not
    // null (a device written in place keeps its own). Throws IoError, leaving the destination as it was.
    void Commit(const struct timespec* accessed, const struct timespec* modified);

private:
    void OpenInPlace();
    void Create(mode_t mode, const DestinationRules& rules);
    bool CreateUnnamed(mode_t mode);
    void CreateNamed(mode_t mode);
    void TakeOwnersOf(const struct stat& existing);
    bool LinkAs(const std::string& name);
    std::string LinkUnderFreshName();
    std::string FreshName();
    void Guard(const std::string& name);
    void Unguard();
    void CommitUnnamed();

    std::string path_;      // as the caller named it, for messages
    std::string target_;    // the file that is replaced: path_ with its symbolic links followed
    std::string directory_; // target_'s
    bool exists_ = false;   // target_ was there when we looked
    bool inPlaceWrite_ = false; // a device or pipe, written as it is
    bool unnamed_ = false;
    bool noClobber_ = false;
    std::string temporary_; // the named temporary file while it has a name
    InterruptCleanup* cleanup_ = nullptr;
    int cleanupSlot_ = -1;
    std::minstd_rand* names_ = nullptr;
    UniqueFd fd_;
};

} // namespace kirlet::detail
