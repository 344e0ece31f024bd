#pragma once
// Small facts about paths, shared by the recoder and its callers.

#include <string>

namespace kirlet {

// What comes before the last slash: "." for a bare name, "/" for a name right under the root.
std::string DirectoryOf(const std::string& path);

// What follows the last slash (the whole path when it has none).
std::string BaseName(const std::string& path);

// Whether both paths name one existing file or directory, however they reach it (links, bind
// mounts, volumes that ignore letter case): the same device and inode.
bool SameFile(const std::string& a, const std::string& b);

} // namespace kirlet
