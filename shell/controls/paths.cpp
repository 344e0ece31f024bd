/*
 * Resolves, joins and takes apart paths as bytes. The two functions that ask the system give a
 * canonical directory or throw; the rest work on the bytes alone. PathChain and LastComponent
 * count on the canonical form, with no trailing slash except for the root.
 */
#include "paths.h"

#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::controls {

namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};
using MallocedText = std::unique_ptr<char, FreeDeleter>;

} // namespace

QByteArray CanonicalDirectory(const QByteArray& path) {
    const MallocedText resolved(::realpath(path.constData(), nullptr));
    if (!resolved) {
        ThrowIoError(errno, path.toStdString());
    }
    struct stat status {};
    if (::stat(resolved.get(), &status) != 0) {
        ThrowIoError(errno, path.toStdString());
    }
    // realpath resolves a regular file just as well, so the type needs a check of its own.
    if (!S_ISDIR(status.st_mode)) {
        ThrowIoError(ENOTDIR, path.toStdString());
    }
    return QByteArray(resolved.get());
}

QByteArray CurrentDirectory() {
    const MallocedText current(::getcwd(nullptr, 0));
    if (!current) {
        ThrowIoError(errno, ".");
    }
    return CanonicalDirectory(QByteArray(current.get()));
}

QByteArray JoinPath(const QByteArray& directory, const QByteArray& name) {
    if (directory.endsWith('/')) {
        return directory + name;
    }
    return directory + '/' + name;
}

QList<QByteArray> PathChain(const QByteArray& canonicalDirectory) {
    QList<QByteArray> chain{QByteArray("/")};
    // The search starts behind the root's slash: in "/a/b" it finds the slash at 2 and takes "/a";
    // the whole path follows after the loop.
    for (qsizetype slash = canonicalDirectory.indexOf('/', 1); slash != -1;
         slash = canonicalDirectory.indexOf('/', slash + 1)) {
        chain.append(canonicalDirectory.left(slash));
    }
    if (canonicalDirectory != "/") {
        chain.append(canonicalDirectory);
    }
    return chain;
}

QByteArray LastComponent(const QByteArray& canonicalPath) {
    if (canonicalPath == "/") {
        return canonicalPath;
    }
    return QByteArray::fromStdString(kirlet::BaseName(canonicalPath.toStdString()));
}

// The root is handled apart because it ends in a slash itself. For "/ab" and "/a" the byte at 2 is
// 'b', not a slash, so the answer is no; at() stays in range because an equal path has already
// been accepted.
bool PathIsWithin(const QByteArray& path, const QByteArray& directory) {
    if (directory == "/") {
        return path.startsWith('/');
    }
    return path == directory || (path.startsWith(directory) && path.at(directory.size()) == '/');
}

} // namespace kirlet::controls
