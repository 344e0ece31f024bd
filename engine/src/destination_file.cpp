#include "destination_file.h"

#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace kirlet::detail {

namespace {

constexpr int kMaxLinkHops = 40;

std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (size < 0) {
            ThrowIoError(errno, path);
        }
        if (static_cast<std::size_t>(size) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(size));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// path with every symbolic link of its last component followed, even a link to a file that does
// not exist yet: writing through a link writes the file it points to.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        const std::string target = ReadLink(current);
        current = (!target.empty() && target.front() == '/') ? target : DirectoryOf(current) + "/" + target;
    }
    ThrowIoError(ELOOP, path);
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(10, ' ');
    for (char& c : suffix) {
        c = kAlphabet[pick(device)];
    }
    return suffix;
}

bool IsReadOnly(const std::string& path, const struct stat& status, int* error) {
    // A file with no write bit is read-only for everybody, root included, as on the DOS volumes
    // where these files come from.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        *error = EACCES;
        return true;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = errno;
        return true;
    }
    return false;
}

} // namespace

DestinationFile::DestinationFile(const std::string& path, const struct stat* source) : path_(path) {
    if (path_.empty() || path_.back() == '/') {
        ThrowIoError(path_.empty() ? ENOENT : EISDIR, path_);
    }
    target_ = FollowLinks(path_);
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            ThrowIoError(errno, path_);
        }
        CreateReplacement(nullptr);
        return;
    }
    if (source != nullptr && existing.st_dev == source->st_dev && existing.st_ino == source->st_ino) {
        throw IoError(kAccessDenied, path_); // converting a file over itself would lose it
    }
    if (!S_ISREG(existing.st_mode)) {
        OpenInPlace();
        return;
    }
    if (int error = 0; IsReadOnly(target_, existing, &error)) {
        ThrowIoError(error, path_);
    }
    CreateReplacement(&existing);
}

DestinationFile::~DestinationFile() {
    if (!temporary_.empty()) {
        fd_.reset();
        ::unlink(temporary_.c_str());
    }
}

// Devices, pipes and the like cannot be replaced; they are written as they are. Not blocking on a
// pipe nobody reads keeps the program from hanging on it.
void DestinationFile::OpenInPlace() {
    fd_.reset(::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_) {
        ThrowIoError(errno, path_);
    }
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

void DestinationFile::CreateReplacement(const struct stat* existing) {
    const std::string directory = DirectoryOf(target_);
    const std::string prefix = (directory == "/" ? "/" : directory + "/") + ".kirlet-";
    // A new file gets the usual permissions (the umask applies); a replacement those of the old file,
    // never wider while it is being written.
    const mode_t mode = existing != nullptr ? (existing->st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        const std::string candidate = prefix + RandomSuffix() + ".tmp";
        fd_.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        if (fd_) {
            temporary_ = candidate;
        } else if (errno != EEXIST) {
            ThrowIoError(errno, path_);
        }
    }
    if (!fd_) {
        ThrowIoError(EEXIST, path_);
    }
    if (existing != nullptr) {
        if (::fchown(fd_.get(), existing->st_uid, existing->st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd_.get(), static_cast<uid_t>(-1), existing->st_gid);
        }
        ::fchmod(fd_.get(), existing->st_mode & 07777);
    }
}

void DestinationFile::Commit(const struct timespec* modified) {
    if (modified != nullptr && !temporary_.empty()) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *modified};
        if (::futimens(fd_.get(), times) != 0) {
            ThrowIoError(errno, path_);
        }
    }
    if (::close(fd_.release()) != 0) {
        ThrowIoError(errno, path_);
    }
    if (temporary_.empty()) {
        return;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ThrowIoError(errno, path_);
    }
    temporary_.clear();
}

} // namespace kirlet::detail
