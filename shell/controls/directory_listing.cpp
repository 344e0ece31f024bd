/*
 * Reads a directory afresh on each call, picks its files or its sub-directories and sorts them;
 * errors from the reading pass through to the caller.
 */
#include "directory_listing.h"

#include "directory_reader.h"
#include "name_order.h"

namespace kirlet::controls {

QList<QByteArray> ListMatchingFiles(const QByteArray& directory, const FileMask& mask) {
    QList<QByteArray> names;
    for (const QByteArray& name : ReadDirectoryEntries(directory).files) {
        if (mask.matches(name)) {
            names.append(name);
        }
    }
    // Sorting follows the filtering, so only names that match are ordered.
    SortNames(names);
    return names;
}

QList<QByteArray> ListSubdirectories(const QByteArray& directory) {
    QList<QByteArray> names = ReadDirectoryEntries(directory).directories;
    SortNames(names);
    return names;
}

} // namespace kirlet::controls
