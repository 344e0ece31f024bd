/*
 * Carries extended attributes from one file to an open descriptor: the names are listed once,
 * filtered by the requested set, then each value is read from the source and set on the target.
 * The source may be a descriptor or a path, and the helpers hide which. The first failure ends the
 * copy, and attributes set before it stay on the target.
 */
#include "kirlet/file_attributes.h"

#include <cerrno>
#include <string_view>
#include <sys/xattr.h>
#include <vector>

namespace kirlet {

namespace {

// Both views cover string literals, so data() is NUL-terminated and can go straight to a system
// call.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kDefaultAcl = "system.posix_acl_default";

bool NoAttributesHere(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// With size 0 the system stores nothing and returns the length needed.
ssize_t List(const AttributeSource& file, char* names, std::size_t size) {
    return file.fd >= 0 ? ::flistxattr(file.fd, names, size) : ::listxattr(file.path.c_str(), names, size);
}

ssize_t Get(const AttributeSource& file, const char* name, char* value, std::size_t size) {
    return file.fd >= 0 ? ::fgetxattr(file.fd, name, value, size)
                        : ::getxattr(file.path.c_str(), name, value, size);
}

// The names of the file's attributes, NUL-separated; empty on a file system that has none.
std::optional<std::vector<char>> Names(const AttributeSource& file, int* error) {
    for (;;) {
        const ssize_t size = List(file, nullptr, 0);
        if (size < 0) {
            *error = errno;
            // The error is filled in here even when the answer is an empty list, so callers must
            // test the optional.
            return NoAttributesHere(errno) ? std::optional(std::vector<char>()) : std::nullopt;
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        // A second call with size 0 would ask for the length again instead of reading, and resize
        // could then invent empty names.
        const ssize_t got = size == 0 ? 0 : List(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) { // ERANGE: one was added meanwhile
            *error = errno;
            return std::nullopt;
        }
    }
}

// An attribute with an empty value gives an empty string; only a failed read gives nullopt.
std::optional<std::string> Value(const AttributeSource& file, const char* name, int* error) {
    for (;;) {
        const ssize_t size = Get(file, name, nullptr, 0);
        if (size < 0) {
            *error = errno;
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : Get(file, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        // ERANGE means the value grew after its size was taken, so the loop measures it again.
        if (errno != ERANGE) {
            *error = errno;
            return std::nullopt;
        }
    }
}

bool Kept(std::string_view name, AttributesKept which) {
    return which == AttributesKept::Every || name == kAccessAcl || name == kDefaultAcl;
}

std::optional<AttributeFailure> Copy(const AttributeSource& from, int to, const char* name) {
    int error = 0;
    const std::optional<std::string> value = Value(from, name, &error);
    if (!value) {
        // ENODATA means the attribute vanished after the names were listed, which leaves nothing
        // to copy.
        return error == ENODATA ? std::nullopt : std::optional(AttributeFailure{name, error});
    }
    if (::fsetxattr(to, name, value->data(), value->size(), 0) == 0) {
        return std::nullopt;
    }
    error = errno;
    // A label the system gives every new file may be there already, and may not be set again.
    int ignored = 0;
    // A failed read gives nullopt, which never equals the value held here, so the error from
    // setting is still reported.
    if (Value(AttributeSource{to, {}}, name, &ignored) == value) {
        return std::nullopt;
    }
    return AttributeFailure{name, error};
}

} // namespace

std::optional<AttributeFailure> CopyAttributes(const AttributeSource& from, int to, AttributesKept which) {
    int error = 0;
    const std::optional<std::vector<char>> names = Names(from, &error);
    if (!names) {
        // An empty name marks a failure to list the attributes, not one particular attribute.
        return AttributeFailure{"", error};
    }
    bool accessAcl = false;
    for (std::size_t at = 0; at < names->size();) {
        const char* name = names->data() + at;
        const std::string_view view(name);
        // Steps over the name and its NUL: for "user.a" and "user.bc", at goes 0, 7, 15, and 15 is
        // the size.
        at += view.size() + 1;
        if (!Kept(view, which)) {
            continue;
        }
        accessAcl = accessAcl || view == kAccessAcl;
        if (std::optional<AttributeFailure> failure = Copy(from, to, name)) {
            return failure;
        }
    }
    // A new file takes the default ACL of its directory; the file it replaces may have had none.
    if (!accessAcl && ::fremovexattr(to, kAccessAcl.data()) != 0 && errno != ENODATA &&
        !NoAttributesHere(errno)) {
        return AttributeFailure{std::string(kAccessAcl), errno};
    }
    return std::nullopt;
}

} // namespace kirlet
