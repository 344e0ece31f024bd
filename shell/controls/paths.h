#pragma once
// Paths as the exact bytes the system uses: a name that is not valid UTF-8 must still reach the file it
// names, so paths are decoded to text only for display.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kirlet::controls {

// The canonical form of the directory path: absolute, symbolic links resolved, no trailing slash except
// for "/", letter case as on disk. Throws kirlet::IoError when it does not exist or is not a directory.
QByteArray CanonicalDirectory(const QByteArray& path);

// The process's current directory in canonical form. Throws kirlet::IoError when it has vanished.
QByteArray CurrentDirectory();

// directory, a slash unless directory already ends in one, and name.
QByteArray JoinPath(const QByteArray& directory, const QByteArray& name);

// "/", each ancestor and the canonical directory itself: "/a/b" gives "/", "/a", "/a/b".
QList<QByteArray> PathChain(const QByteArray& canonicalDirectory);

// The last component of a canonical path; "/" for the root.
QByteArray LastComponent(const QByteArray& canonicalPath);

// Whether path is directory or lies below it, compared component by component ("/ab" is not within "/a").
bool PathIsWithin(const QByteArray& path, const QByteArray& directory);

} // namespace kirlet::controls
