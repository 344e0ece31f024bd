#include "destination_file.h"

#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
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

// The file a symbolic link leads to, through any chain of links; status is that file's. Writing
// through a link writes that file, but a link to nothing is refused: writing would create a file
// wherever the link points.
std::string FollowLinks(const std::string& path, struct stat* status) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const std::string target = ReadLink(current);
        current = (!target.empty() && target.front() == '/') ? target : DirectoryOf(current) + "/" + target;
        if (::lstat(current.c_str(), status) != 0) {
            if (errno == ENOENT) {
                ThrowRefusal(Refusal::DanglingLink, path);
            }
            ThrowIoError(errno, path);
        }
        if (!S_ISLNK(status->st_mode)) {
            return current;
        }
    }
    ThrowIoError(ELOOP, path);
}

// A file without write bits is read-only for everybody, root included, as on the DOS volumes these
// files come from. Otherwise the bits decide for the owner and for root; anybody else asks the system.
bool IsReadOnly(const std::string& path, const struct stat& status, int* error) {
    *error = EACCES;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    const uid_t user = ::geteuid();
    if (user == 0) {
        return false;
    }
    if (user == status.st_uid) {
        return (status.st_mode & S_IWUSR) == 0;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = errno;
        return true;
    }
    return false;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

DestinationPlan DestinationFile::Examine(const std::string& path, const DestinationRules& rules) {
    if (path.empty() || path.back() == '/') {
        ThrowIoError(path.empty() ? ENOENT : EISDIR, path);
    }
    DestinationPlan plan;
    plan.target = path;
    if (::lstat(path.c_str(), &plan.existing) == 0) {
        plan.exists = true;
        if (S_ISLNK(plan.existing.st_mode)) {
            plan.target = FollowLinks(path, &plan.existing);
        }
    } else if (errno != ENOENT) {
        ThrowIoError(errno, path);
    }
    plan.directory = DirectoryOf(plan.target);
    if (!plan.exists) {
        return plan;
    }
    const struct stat& existing = plan.existing;
    const struct stat* source = rules.source;
    if (source != nullptr && existing.st_dev == source->st_dev && existing.st_ino == source->st_ino &&
        !rules.inPlace) {
        ThrowRefusal(Refusal::SameFile, path); // converting a file over itself would lose it
    }
    if (rules.noClobber || (rules.mayReplace != nullptr && *rules.mayReplace &&
                            !(*rules.mayReplace)(existing.st_dev, existing.st_ino))) {
        ThrowRefusal(Refusal::Exists, path);
    }
    if (S_ISDIR(existing.st_mode)) {
        ThrowIoError(EISDIR, path);
    }
    if (!S_ISREG(existing.st_mode)) {
        plan.inPlace = true;
        return plan;
    }
    if (int error = 0; IsReadOnly(plan.target, existing, &error)) {
        ThrowIoError(error, path);
    }
    return plan;
}

void DestinationFile::Check(const std::string& path, const DestinationRules& rules) {
    const DestinationPlan plan = Examine(path, rules);
    // Writing in place needs the right to write the file; a new file, or one taking an old one's
    // place, the right to write its directory.
    const std::string& checked = plan.inPlace ? plan.target : plan.directory;
    if (::faccessat(AT_FDCWD, checked.c_str(), plan.inPlace ? W_OK : W_OK | X_OK, AT_EACCESS) != 0) {
        ThrowIoError(errno, path);
    }
    struct stat directory {};
    if (!plan.inPlace && (::stat(plan.directory.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode))) {
        ThrowIoError(ENOTDIR, path);
    }
}

DestinationFile::DestinationFile(const std::string& path, const DestinationRules& rules)
    : path_(path), plan_(Examine(path, rules)), noClobber_(rules.noClobber),
      askBeforeReplacing_(rules.mayReplace != nullptr && *rules.mayReplace), cleanup_(rules.cleanup),
      names_(rules.names) {
    if (plan_.inPlace) {
        OpenInPlace();
        return;
    }
    if (!plan_.exists) {
        // cp's rule: a new file gets the source's permission bits, less the umask.
        const mode_t mode = rules.source != nullptr ? (rules.source->st_mode & 0777) : 0666;
        Create(mode, rules);
    } else {
        // A replacement gets the old file's permissions, never wider while it is being written.
        Create(plan_.existing.st_mode & 0700, rules);
        TakeOwnersOf(plan_.existing);
        // Taking the space at once spares ext4 the flush it makes when a file is renamed over another
        // whose blocks are not yet allocated.
        // (fallocate, not posix_fallocate: where a file system has none, glibc would write the space out.)
        if (rules.expectedSize > 0 &&
            ::fallocate(fd_.get(), 0, 0, static_cast<off_t>(rules.expectedSize)) == 0) {
            preallocated_ = true;
            preallocatedSize_ = rules.expectedSize;
        }
    }
    if (rules.keepMode && rules.source != nullptr) {
        ::fchmod(fd_.get(), rules.source->st_mode & 07777);
    }
}

DestinationFile::~DestinationFile() {
    fd_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    Unguard();
}

// Devices, pipes and the like cannot be replaced; they are written as they are. Not blocking on a
// pipe nobody reads keeps the program from hanging on it.
void DestinationFile::OpenInPlace() {
    fd_.reset(::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_) {
        ThrowIoError(errno, path_);
    }
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
}

void DestinationFile::Create(mode_t mode, const DestinationRules& rules) {
    if (!rules.namedTemporaryOnly && CreateUnnamed(mode)) {
        return;
    }
    CreateNamed(mode);
}

// An unnamed file vanishes with its process, however that ends. File systems and kernels without
// them refuse in one of these ways.
bool DestinationFile::CreateUnnamed(mode_t mode) {
    fd_.reset(::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd_) {
        unnamed_ = true;
        return true;
    }
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        return false;
    }
    ThrowIoError(errno, path_);
}

void DestinationFile::CreateNamed(mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = FreshName();
        // Guarded before it exists, so that no signal can come between its creation and its guard.
        Guard(candidate);
        fd_.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        if (fd_) {
            temporary_ = candidate;
            return;
        }
        const int error = errno;
        Unguard();
        if (error != EEXIST) {
            ThrowIoError(error, path_);
        }
    }
    ThrowIoError(EEXIST, path_);
}

void DestinationFile::TakeOwnersOf(const struct stat& existing) {
    // A user's own file needs no change of owner: the new one is theirs already.
    if (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid()) {
        ::fchmod(fd_.get(), existing.st_mode & 07777);
        return;
    }
    if (::fchown(fd_.get(), existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd_.get(), static_cast<uid_t>(-1), existing.st_gid);
    }
    ::fchmod(fd_.get(), existing.st_mode & 07777);
}

std::string DestinationFile::FreshName() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string name = (directory_ == "/" ? "/" : directory_ + "/") + ".kirlet-";
    std::optional<std::minstd_rand> fallback;
    std::minstd_rand& names = names_ != nullptr ? *names_ : fallback.emplace(std::random_device{}());
    for (int i = 0; i < 10; ++i) {
        name += kAlphabet[pick(names)];
    }
    return name + ".tmp";
}

void DestinationFile::Guard(const std::string& name) {
    if (cleanup_ != nullptr && cleanup_->Register(name, &cleanupSlot_)) {
        return;
    }
    cleanupSlot_ = -1;
}

void DestinationFile::Unguard() {
    if (cleanup_ != nullptr && cleanupSlot_ >= 0) {
        cleanup_->Release(cleanupSlot_);
    }
    cleanupSlot_ = -1;
}

// Gives the unnamed file the name; false when something has it already.
bool DestinationFile::LinkAs(const std::string& name) {
    if (::linkat(AT_FDCWD, ProcPath(fd_.get()).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // No /proc: the privileged way.
        if (::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
    }
    if (errno == EEXIST) {
        return false;
    }
    ThrowIoError(errno, path_);
}

std::string DestinationFile::LinkUnderFreshName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = FreshName();
        Guard(candidate);
        if (LinkAs(candidate)) {
            return candidate;
        }
        Unguard();
    }
    ThrowIoError(EEXIST, path_);
}

void DestinationFile::CommitUnnamed() {
    if (!plan_.exists && LinkAs(target_)) {
        if (::close(fd_.release()) != 0) {
            const int error = errno;
            ::unlink(target_.c_str());
            ThrowIoError(error, path_);
        }
        return;
    }
    if (noClobber_ || (!plan_.exists && askBeforeReplacing_)) {
        ThrowRefusal(Refusal::Exists, path_); // made since we looked: nobody was asked about it
    }
    temporary_ = LinkUnderFreshName();
    if (::close(fd_.release()) != 0) {
        ThrowIoError(errno, path_);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ThrowIoError(errno, path_);
    }
    temporary_.clear();
    Unguard();
}

void DestinationFile::Commit(std::uint64_t size, const struct timespec* accessed,
                             const struct timespec* modified) {
    // Writing past the space taken made the file as long as what was written; shorter, it is cut.
    if (preallocated_ && size < preallocatedSize_ && ::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
        ThrowIoError(errno, path_);
    }
    if (!plan_.inPlace && (accessed != nullptr || modified != nullptr)) {
        const struct timespec times[2] = {accessed != nullptr ? *accessed : timespec{0, UTIME_OMIT},
                                          modified != nullptr ? *modified : timespec{0, UTIME_OMIT}};
        if (::futimens(fd_.get(), times) != 0) {
            ThrowIoError(errno, path_);
        }
    }
    if (unnamed_) {
        CommitUnnamed();
        return;
    }
    if (::close(fd_.release()) != 0) {
        ThrowIoError(errno, path_);
    }
    if (plan_.inPlace) {
        return;
    }
    if ((noClobber_ || askBeforeReplacing_) && !plan_.exists) {
        // link() does not replace: whatever took the name since we looked is kept.
        if (::link(temporary_.c_str(), target_.c_str()) != 0) {
            if (errno == EEXIST) {
                ThrowRefusal(Refusal::Exists, path_);
            }
            ThrowIoError(errno, path_);
        }
        ::unlink(temporary_.c_str());
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ThrowIoError(errno, path_);
    }
    temporary_.clear();
    Unguard();
}

} // namespace kirlet::detail
