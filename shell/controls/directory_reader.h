#pragma once
// Reading a directory with opendir/readdir, so that every name comes back as the exact bytes on disk
// (QDir leaves out names that are not valid UTF-8).

#include <QByteArray>
#include <QList>

namespace kirlet::controls {

struct DirectoryEntries {
    QList<QByteArray> files;       // regular files and symbolic links to them
    QList<QByteArray> directories; // directories and symbolic links to them
};

// The bare names in directory, in the order the system gives them. Hidden (dot) names are left out,
// as hidden entries have never shown in the program's lists; so are broken links, devices, sockets
// and pipes. Throws kirlet::IoError when the directory cannot be listed or entered.
DirectoryEntries ReadDirectoryEntries(const QByteArray& directory);

} // namespace kirlet::controls
