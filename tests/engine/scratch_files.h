#pragma once
// A temporary directory per test, and whole-file reads and writes of byte strings.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kirlet::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // path/name
    std::string operator/(std::string_view name) const;

private:
    std::string path_;
};

// Creates or replaces path with exactly bytes. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, std::string_view bytes);
// All bytes of path. Throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);
// Whether something (a dangling symbolic link too) has that name.
bool Exists(const std::string& path);
// The permission bits of path, symbolic links followed.
mode_t PermissionBits(const std::string& path);
// The names in directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& directory);

} // namespace kirlet::test
