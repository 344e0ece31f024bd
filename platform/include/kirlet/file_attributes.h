#pragma once
// The extended attributes of a file, its ACL among them, carried over to the file that takes its place,
// as sed -i and cp -p carry them.

#include <optional>
#include <string>

namespace kirlet {

enum class AttributesKept {
    Every, // everything the process may set: the ACLs, user.*, and as root security.* and trusted.*
    Acls,  // the access ACL, and a directory's default ACL: what cp -p keeps
};

struct AttributeFailure {
    std::string name; // "system.posix_acl_access", "user.comment", ...
    int error = 0;    // why it could not be read or set
};

// Where the attributes come from: an open file, or a path (symbolic links followed), which serves for a
// file that this process may not open.
struct AttributeSource {
    int fd = -1;
    std::string path; // used when fd is -1
};

// Gives the open file to the attributes of from, as which says: each is set on to (one that to has
// already with the same value is left), and an access ACL that from has not is taken from to, so that
// to's permissions are from's. A file system without extended attributes has none to give. Answers the
// first attribute that could not be carried over.
std::optional<AttributeFailure> CopyAttributes(const AttributeSource& from, int to, AttributesKept which);

} // namespace kirlet
