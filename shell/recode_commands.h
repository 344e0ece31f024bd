#pragma once
// The two commands that convert: every file of the source list, or the selected one, into the
// destination directory under the same names.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kirlet::controls {
class DirectoryListBox;
class FileListBox;
} // namespace kirlet::controls

struct RecodePanes {
    kirlet::controls::DirectoryListBox* sourceDirectory = nullptr;
    kirlet::controls::FileListBox* sourceFiles = nullptr;
    kirlet::controls::DirectoryListBox* destinationDirectory = nullptr;
    kirlet::controls::FileListBox* destinationFiles = nullptr;
};

class RecodeCommands {
public:
    explicit RecodeCommands(const RecodePanes& panes) : panes_(panes) {}

    // After a confirmation, converts the source list's files from the top, the selection moving down
    // the list as they are done. An I/O error ends the command and leaves this function.
    void RecodeWholeDirectory();

    // Converts the selected source file, without asking.
    void RecodeSelectedFile();

    // A conversion runs; a second command started meanwhile (from a message handled during the first)
    // is ignored, so that no destination is written by two conversions at once.
    bool running() const { return running_; }

private:
    bool DirectoriesDiffer() const;
    QByteArray DestinationPrefix() const;
    void Recode(const QByteArray& source, const QByteArray& prefix, QStringList& skipped);
    void Report(const QStringList& skipped);

    RecodePanes panes_;
    bool running_ = false;
};

// The name part of a path: what follows its last slash.
QByteArray FileNamePart(const QByteArray& path);

// "Ok", and when sources could not be opened, their names (at most ten, then how many more).
QString FinalReport(const QStringList& skipped);
