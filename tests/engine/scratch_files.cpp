/*
 * Gives a test its own directory and byte-exact access to the files in it, through POSIX calls and
 * std::filesystem. The constructor makes the directory and keeps its path, operator/ builds the
 * full paths that the free functions take, and the destructor empties and removes it. Reads and
 * writes loop until all bytes have passed, and failed system calls in them end in an exception
 * thrown by Fail.
 */
#include "scratch_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::test {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string TemporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; used as it stands, it would put the directory in the file
    // system's root.
    return (root != nullptr && *root != '\0') ? root : "/tmp";
}

} // namespace

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern holds
    // the real name afterwards.
    std::string pattern = TemporaryRoot() + "/kirlet-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot create", pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken the write right from a directory; give it back so it can be emptied.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // is_directory follows symbolic links, so without the second test a link's target outside
        // the scratch directory would have its permissions changed.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("cannot create", path);
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again from done onwards. With
    // no bytes the loop is skipped and an empty file remains.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            ::close(fd);
            Fail("cannot write", path);
        }
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", path);
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            ::close(fd);
            Fail("cannot read", path);
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

mode_t PermissionBits(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        Fail("cannot stat", path);
    }
    // Drops the file type but keeps the set-user-ID, set-group-ID and sticky bits along with the
    // nine access bits.
    return status.st_mode & 07777;
}

std::vector<std::string> ListDirectory(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kirlet::test
