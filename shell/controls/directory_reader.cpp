/*
 * Lists a directory through one open descriptor: the directory is opened, checked for search
 * permission, and read entry by entry, with the names that pass the dot test sorted into files or
 * directories. Entries that need a closer look are examined relative to that descriptor, not by a
 * rebuilt path. A failure to open or read ends the listing with an exception, while one entry that
 * cannot be examined is merely left out.
 */
#include "directory_reader.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::controls {

namespace {

struct DirCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using OpenDirectory = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { File, Directory, Other };

// Flags of 0 make fstatat follow links. A dangling link, or an entry deleted since it was read,
// fails here and becomes Other, which the caller drops.
EntryKind KindByStatus(int directoryFd, const char* name) {
    struct stat status {};
    if (::fstatat(directoryFd, name, &status, 0) != 0) {
        return EntryKind::Other;
    }
    if (S_ISREG(status.st_mode)) {
        return EntryKind::File;
    }
    return S_ISDIR(status.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

// d_type saves a stat per entry; links are followed to what they point at.
EntryKind KindOf(int directoryFd, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    // Some file systems do not fill in d_type, so an unknown type says nothing about the entry.
    case DT_UNKNOWN:
        return KindByStatus(directoryFd, entry.d_name);
    default:
        return EntryKind::Other;
    }
}

OpenDirectory OpenForListing(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ThrowIoError(errno, directory.toStdString());
    }
    // A directory that may be read but not searched shows names whose files cannot be opened.
    if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        ThrowIoError(error, directory.toStdString());
    }
    // On success the stream owns fd and closedir() closes it; on failure fd is still ours to
    // close.
    OpenDirectory opened(::fdopendir(fd));
    if (!opened) {
        const int error = errno;
        ::close(fd);
        ThrowIoError(error, directory.toStdString());
    }
    return opened;
}

} // namespace

DirectoryEntries ReadDirectoryEntries(const QByteArray& directory) {
    const OpenDirectory opened = OpenForListing(directory);
    // Borrowed from the stream: valid while opened lives, and not to be closed here.
    const int fd = ::dirfd(opened.get());
    DirectoryEntries entries;
    errno = 0;
    while (const dirent* entry = ::readdir(opened.get())) {
        if (entry->d_name[0] != '.') {
            const EntryKind kind = KindOf(fd, *entry);
            if (kind == EntryKind::File) {
                entries.files.append(QByteArray(entry->d_name));
            } else if (kind == EntryKind::Directory) {
                entries.directories.append(QByteArray(entry->d_name));
            }
        }
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        // A broken link examined by KindOf can leave ENOENT behind, which would otherwise pass for
        // a read error at the end.
        errno = 0;
    }
    if (errno != 0) {
        ThrowIoError(errno, directory.toStdString());
    }
    return entries;
}

} // namespace kirlet::controls
