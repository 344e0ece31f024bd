#pragma once
// The directory list of a pane: "/", each ancestor and the current directory (highlighted), then the
// current directory's sub-directories, indented as a tree. A linked file list follows it.

#include "file_list_box.h"

#include <QByteArray>
#include <QListWidget>
#include <QPointer>

namespace kirlet::controls {

class DirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts in the process's current directory.
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // The file list that shows the files of this list's directory; it moves there at once.
    void setFileList(FileListBox* fileList);
    FileListBox* fileList() const { return fileList_; }

    // The current directory, canonical: absolute, links resolved, no trailing slash except "/", letter
    // case as on disk. Two lists on the same directory give byte-identical values.
    QByteArray directory() const { return directory_; }

    // Moves to directory and moves the linked file list with it. Throws kirlet::IoError when the system
    // refuses (missing, not a directory, not listable), leaving both lists as they were.
    void setDirectory(const QByteArray& directory);

signals:
    void directoryChanged(const QByteArray& directory);

protected:
    // A single click only highlights; a double click or Enter opens the highlighted entry; Backspace
    // opens the directory above.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void openEntry(const QListWidgetItem* entry);
    void showTree(const QList<QByteArray>& subdirectories);
    void addEntry(const QByteArray& path, int level, bool open);
    void highlightCurrentDirectory();

    QByteArray directory_;
    int currentDirectoryRow_ = 0;
    QPointer<FileListBox> fileList_;
};

} // namespace kirlet::controls
