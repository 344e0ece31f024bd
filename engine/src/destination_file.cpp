#include "destination_file.h"

#include "leftovers.h"

#include "kirlet/file_attributes.h"
#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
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
// files come from. Otherwise the bits decide for the owner and for root; anybody else asks the system,
// whose answer (set in *error) no force overrides.
bool IsReadOnly(const std::string& path, const struct stat& status, int* error) {
    *error = 0;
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

// Whether this process may give a file of its own to owner and group.
bool MayGive(uid_t owner, gid_t group) {
    if (::geteuid() == 0) {
        return true;
    }
    if (owner != ::geteuid()) {
        return false;
    }
    if (group == ::getegid()) {
        return true;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return count >= 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Linking is refused where a file system has no hard links (FAT), not only where a name is taken.
bool LinkingRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// name with the letter case of its last part turned round: "a/.kirlet-1-aB3.tmp" -> "a/.KIRLET-1-Ab3.TMP".
std::string OtherCase(const std::string& name) {
    std::string other = name;
    for (std::size_t i = name.rfind('/') + 1; i < other.size(); ++i) {
        const char c = other[i];
        other[i] = (c >= 'a' && c <= 'z')   ? static_cast<char>(c - 'a' + 'A')
                   : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a')
                                            : c;
    }
    return other;
}

void ThrowAttributeError(const std::string& path, const AttributeFailure& failure) {
    throw AttributeError(path, failure.name, failure.error);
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
        if (error != 0) {
            ThrowIoError(error, path);
        }
        if (!rules.replaceReadOnly) {
            ThrowRefusal(Refusal::ReadOnly, path, EACCES);
        }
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
    if (plan.exists && !plan.inPlace && rules.refuseOwnerChange &&
        !MayGive(plan.existing.st_uid, plan.existing.st_gid)) {
        ThrowRefusal(Refusal::OwnerNotKept, path, EPERM);
    }
}

DestinationFile::DestinationFile(const std::string& path, const DestinationRules& rules)
    : path_(path), plan_(Examine(path, rules)), noClobber_(rules.noClobber),
      askBeforeReplacing_(rules.mayReplace != nullptr && *rules.mayReplace),
      backupSuffix_(rules.backupSuffix != nullptr ? *rules.backupSuffix : std::string()),
      cleanup_(rules.cleanup), temporary_(rules.cleanup), names_(rules.names) {
    if (plan_.inPlace) {
        OpenInPlace();
        return;
    }
    if (cleanup_ != nullptr) {
        cleanup_->SweepOnce(directory_);
    }
    if (!plan_.exists) {
        // cp's rule: a new file gets the source's permission bits, less the umask.
        const mode_t mode = rules.source != nullptr ? (rules.source->st_mode & 0777) : 0666;
        Create(mode, rules);
    } else {
        // A replacement gets the old file's permissions, never wider while it is being written.
        Create(plan_.existing.st_mode & 0700, rules);
        TakeOverFrom(plan_.existing, rules.refuseOwnerChange);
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
        KeepSourcesPermissions(rules);
    }
}

DestinationFile::~DestinationFile() {
    fd_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.name().c_str());
    }
}

void GuardedName::Take(std::string name) {
    Release();
    name_ = std::move(name);
    // Guarded before it exists, so that no signal can come between its creation and its guard.
    slot_ = cleanup_ != nullptr ? cleanup_->Register(name_) : -1;
}

void GuardedName::Made() {
    if (cleanup_ != nullptr) {
        cleanup_->Made(slot_);
    }
}

void GuardedName::Release() {
    if (cleanup_ != nullptr && slot_ >= 0) {
        cleanup_->Release(slot_);
    }
    slot_ = -1;
    name_.clear();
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
    if (names_ == nullptr) {
        names_ = &ownNames_.emplace(std::random_device{}());
    }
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
        temporary_.Take(HiddenName(directory_, *names_));
        fd_.reset(
            ::open(temporary_.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        const int error = errno;
        temporary_.Made();
        if (fd_) {
            Lock();
            LearnWhetherCaseIsFolded();
            return;
        }
        temporary_.Release();
        if (error != EEXIST) {
            ThrowIoError(error, path_);
        }
    }
    ThrowIoError(EEXIST, path_);
}

// The hidden name is ours alone: if the same name in the other letter case finds a file, it is this
// one, and the directory ignores case (FAT).
void DestinationFile::LearnWhetherCaseIsFolded() {
    struct stat other {};
    foldsCase_ = ::lstat(OtherCase(temporary_.name()).c_str(), &other) == 0;
}

// Held while the file has a hidden name: a later run that finds the name locked leaves it alone.
void DestinationFile::Lock() {
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

// The new file gets what made the old one its owner's: owner and group, the extended attributes with
// the ACL, the mode.
void DestinationFile::TakeOverFrom(const struct stat& existing, bool refuseOwnerChange) {
    GiveOwners(existing.st_uid, existing.st_gid, refuseOwnerChange);
    if (std::optional<AttributeFailure> failure =
            CopyAttributes(AttributeSource{-1, target_}, fd_.get(), AttributesKept::Every)) {
        ThrowAttributeError(path_, *failure);
    }
    ::fchmod(fd_.get(), existing.st_mode & 07777);
}

// cp -p's rule: the source's owner where it may be given (silently otherwise), its ACL, its mode.
void DestinationFile::KeepSourcesPermissions(const DestinationRules& rules) {
    if (rules.keepOwner) {
        GiveOwners(rules.source->st_uid, rules.source->st_gid, false);
    }
    if (rules.sourceFd >= 0) {
        if (std::optional<AttributeFailure> failure =
                CopyAttributes(AttributeSource{rules.sourceFd, {}}, fd_.get(), AttributesKept::Acls)) {
            ThrowAttributeError(path_, *failure);
        }
    }
    ::fchmod(fd_.get(), rules.source->st_mode & 07777);
}

void DestinationFile::GiveOwners(uid_t owner, gid_t group, bool refuseOtherwise) {
    // A user's own file needs no change of owner: the new one is theirs already.
    if (owner == ::geteuid() && group == ::getegid()) {
        return;
    }
    if (::fchown(fd_.get(), owner, group) == 0) {
        return;
    }
    const int error = errno;
    [[maybe_unused]] const int ignored = ::fchown(fd_.get(), static_cast<uid_t>(-1), group);
    struct stat made {};
    // A volume whose files all have one owner (FAT) gives the new file the old one's all the same.
    if (refuseOtherwise && (::fstat(fd_.get(), &made) != 0 || made.st_uid != owner || made.st_gid != group)) {
        ThrowRefusal(Refusal::OwnerNotKept, path_, error);
    }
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

void DestinationFile::LinkUnderFreshName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_.Take(HiddenName(directory_, *names_));
        const bool linked = LinkAs(temporary_.name());
        temporary_.Made();
        if (linked) {
            return;
        }
        temporary_.Release();
    }
    ThrowIoError(EEXIST, path_);
}

// The old file stays under its backup name: a second name of it where the file system has hard
// links, else a copy. Either is made under a hidden name first, so that an older backup is replaced
// only by a whole one.
void DestinationFile::KeepBackup() {
    if (backupSuffix_.empty() || !plan_.exists) {
        return;
    }
    GuardedName backup(cleanup_);
    for (int attempt = 0;; ++attempt) {
        backup.Take(HiddenName(directory_, *names_));
        const int linked = ::link(target_.c_str(), backup.name().c_str());
        const int error = errno;
        backup.Made();
        if (linked == 0) {
            break;
        }
        if (LinkingRefused(error)) {
            CopyForBackup(backup);
            break;
        }
        backup.Release();
        if (error != EEXIST || attempt == 100) {
            ThrowIoError(error, path_);
        }
    }
    if (::rename(backup.name().c_str(), (target_ + backupSuffix_).c_str()) != 0) {
        const int error = errno;
        ::unlink(backup.name().c_str());
        ThrowIoError(error, path_);
    }
    backup.Release();
}

void DestinationFile::CopyForBackup(GuardedName& copy) {
    const struct stat& old = plan_.existing;
    const auto fail = [&](int error) {
        ::unlink(copy.name().c_str());
        ThrowIoError(error, path_);
    };
    const UniqueFd from(::open(target_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!from) {
        fail(errno);
    }
    for (int attempt = 0;; ++attempt) {
        UniqueFd to(::open(copy.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                           old.st_mode & 0700));
        const int error = errno;
        copy.Made();
        if (!to) {
            copy.Release();
            if (error != EEXIST || attempt == 100) {
                ThrowIoError(error, path_);
            }
            copy.Take(HiddenName(directory_, *names_));
            continue;
        }
        while (::flock(to.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                fail(errno);
            }
            if (got == 0) {
                break;
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t put =
                    ::write(to.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno != EINTR) {
                    fail(errno);
                }
                done += std::max<ssize_t>(put, 0);
            }
        }
        [[maybe_unused]] const int owners = ::fchown(to.get(), old.st_uid, old.st_gid);
        ::fchmod(to.get(), old.st_mode & 07777);
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ::futimens(to.get(), times);
        if (::close(to.release()) != 0) {
            fail(errno);
        }
        return;
    }
}

// Puts the named file in place where the name was free when looked at, but not over a file that has
// taken the name since: a hard link, or where linking is refused (FAT) a rename that does not replace;
// where even that is missing (some FUSE volumes), a look just before a plain rename.
void DestinationFile::PlaceWithoutReplacing() {
    const std::string& temporary = temporary_.name();
    if (::link(temporary.c_str(), target_.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return;
    }
    int error = errno;
    if (LinkingRefused(error)) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
            return;
        }
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            struct stat taken {};
            error = ::lstat(target_.c_str(), &taken) == 0 ? EEXIST : 0;
            if (error == 0 && ::rename(temporary.c_str(), target_.c_str()) == 0) {
                return;
            }
            error = error != 0 ? error : errno;
        }
    }
    if (error == EEXIST) {
        ThrowRefusal(Refusal::Exists, path_);
    }
    ThrowIoError(error, path_);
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
    Lock();
    LinkUnderFreshName();
    if (::close(fd_.release()) != 0) {
        ThrowIoError(errno, path_);
    }
    KeepBackup();
    if (::rename(temporary_.name().c_str(), target_.c_str()) != 0) {
        ThrowIoError(errno, path_);
    }
    temporary_.Release();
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
        PlaceWithoutReplacing();
    } else {
        KeepBackup();
        if (::rename(temporary_.name().c_str(), target_.c_str()) != 0) {
            ThrowIoError(errno, path_);
        }
    }
    temporary_.Release();
}

} // namespace kirlet::detail
