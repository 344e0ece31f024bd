#pragma once
// Walking a source directory for -r: every file below it whose name matches one of the masks, in the
// order of their names, directories before nothing and after nothing but in that same order.

#include <string>
#include <sys/stat.h>
#include <vector>

namespace kirlet::cli {

struct WalkSettings {
    // Matched against a file's name, letter case ignored, as the locale reads its characters (a name
    // that is no text in it byte by byte); a name that matches any of them is taken.
    std::vector<std::string> masks = {"*.txt"};
    bool followDirectoryLinks = false;
    bool followFileLinks = true; // false: a link to a file is reported as a link, not taken
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // relative is the path below the walked directory ("sub/a.txt"); status that of the directory.
    virtual void Directory(const std::string& path, const std::string& relative,
                           const struct stat& status) = 0;
    // A file whose name matches the mask: a regular one, or a link to one that is to be followed.
    virtual void File(const std::string& path, const std::string& relative) = 0;
    // A matching name that is no regular file (a pipe, a device), or a link that is not followed.
    virtual void Skipped(const std::string& path, bool isLink) = 0;
    // A directory that cannot be read (errorNumber), or a link back into the directories being walked
    // (errorNumber 0).
    virtual void Problem(const std::string& path, int errorNumber) = 0;
};

// Walks directory (already known to be one, with status), which counts as relative "". Answers whether
// any name below it matched the masks (File or Skipped was called).
bool WalkTree(const std::string& directory, const struct stat& status, const WalkSettings& settings,
              WalkVisitor& visitor);

} // namespace kirlet::cli
