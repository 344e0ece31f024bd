#pragma once
// What the file list and the directory list show of a directory, in the order they show it.

#include "file_mask.h"

#include <QByteArray>
#include <QList>

namespace kirlet::controls {

// The bare names of the files in directory that match mask, sorted without regard to case.
// Throws kirlet::IoError when the directory cannot be listed.
QList<QByteArray> ListMatchingFiles(const QByteArray& directory, const FileMask& mask);

// The bare names of the sub-directories of directory, sorted without regard to case.
// Throws kirlet::IoError when the directory cannot be listed.
QList<QByteArray> ListSubdirectories(const QByteArray& directory);

} // namespace kirlet::controls
