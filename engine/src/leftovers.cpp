/*
 * Builds the temporary names under which files are written, and deletes such files once no writer
 * holds them. The sweep parses each directory entry with the same prefix, suffix and random length
 * that the naming uses, so the two must change together. An entry that parses yields a process
 * number, which is then weighed with the file's type, owner, age and lock before the unlink.
 * Failures along the way are silent.
 */
#include "leftovers.h"

#include "kirlet/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::detail {

namespace {

constexpr std::string_view kPrefix = ".kirlet-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomLength = 10;
// Longer than a file takes from its creation to its lock, by far.
constexpr time_t kYoungSeconds = 60;

bool IsAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but may
// not be signalled.
bool ProcessLives(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void RemoveIfLeftOver(int directory, const char* name, pid_t pid) {
    struct stat status {};
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    const uid_t user = ::geteuid();
    if (user != 0 && status.st_uid != user) {
        return; // another user's run may still need it; theirs to remove
    }
    const bool lives = ProcessLives(pid);
    if (lives && std::time(nullptr) - status.st_ctime < kYoungSeconds) {
        return;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name since the check above.
    const UniqueFd file(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file) {
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            return; // somebody writes it
        }
    } else if (lives) {
        return; // its lock cannot be looked at (no read permission): only a dead writer's goes
    }
    ::unlinkat(directory, name, 0);
}

} // namespace

std::string HiddenName(const std::string& directory, std::minstd_rand& names) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string name = directory == "/" ? "/" : directory + "/";
    name += kPrefix;
    name += std::to_string(::getpid());
    name += '-';
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        name += kAlphabet[pick(names)];
    }
    name += kSuffix;
    return name;
}

bool IsHiddenName(std::string_view name, pid_t* pid) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    // At most nine digits, so the number fits a 32-bit pid_t. For "4711-aB3dE6gH9k", dash is 4 and
    // 15 - 4 - 1 = 10 characters follow it.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kRandomLength) {
        return false;
    }
    long number = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    for (const char c : name.substr(dash + 1)) {
        if (!IsAlphanumeric(c)) {
            return false;
        }
    }
    *pid = static_cast<pid_t>(number);
    // Zero is refused because kill(0, 0) would ask about the caller's own process group.
    return number > 0;
}

void SweepLeftovers(const std::string& directory) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        if (IsHiddenName(entry->d_name, &pid) && pid != self) {
            RemoveIfLeftOver(::dirfd(listing), entry->d_name, pid);
        }
    }
    ::closedir(listing);
}

} // namespace kirlet::detail
