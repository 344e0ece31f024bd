#pragma once
// The file list of a pane: the files of one directory that match a mask, shown by bare name. Names
// and paths are kept as the exact bytes on disk, so a name that is not UTF-8 still names its file.

#include "file_mask.h"

#include <QByteArray>
#include <QListWidget>
#include <QPointer>

#include <QMenu>

namespace kirlet::controls {

class FileListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts in the process's current directory with every file shown and nothing selected.
    explicit FileListBox(QWidget* parent = nullptr);

    // Which names are listed, such as "*.txt" (letter case does not count); lists again.
    void setMask(const QByteArray& mask);
    QByteArray mask() const { return mask_.text(); }

    // Lists the directory, in its canonical form. Throws kirlet::IoError when it cannot be listed,
    // and then shows what it showed before.
    void setDirectory(const QByteArray& directory);
    QByteArray directory() const { return directory_; }

    // Highlights item index and scrolls it into view, without emitting any signal; an index outside
    // the list clears the selection.
    void selectItem(int index);

    // The selected file's path: the directory, a slash unless it ends in one, and the bare name;
    // empty when nothing is selected.
    QByteArray fileName() const;

    // The bare name of item index, as bytes; empty outside the list.
    QByteArray itemName(int index) const;

    // The path of item index, as fileName() gives it once that item is selected; empty outside the list.
    QByteArray fileNameOf(int index) const;

    // Whether item index is the selected one.
    bool isSelectedRow(int index) const;

    // While locked, the user cannot move the selection (selectItem still does), as while the list's
    // files are being converted one after the other.
    void setSelectionLocked(bool locked) { selectionLocked_ = locked; }

    // Lists the directory again, clears the selection and repaints at once. A directory that can no
    // longer be listed shows no files.
    void reread();

    // The menu that the right mouse button opens anywhere over the list, its border and scroll bars
    // included, at the pointer; the menu key and Shift+F10 open it too while the list has the focus,
    // below the current name. It never changes the selection.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return popupMenu_; }

signals:
    // A double click with the left button, after selecting the name under the pointer.
    void fileDoubleClicked();
    // Enter, which goes no further (no default button of the window sees it).
    void returnPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void watchForRightButton(QWidget* part);
    void openPopupFromKeyboard();
    void showNames(const QList<QByteArray>& names);

    bool swallowsSelectionInput(const QEvent* event) const;

    QByteArray directory_;
    FileMask mask_;
    QPointer<QMenu> popupMenu_;
    bool selectionLocked_ = false;
};

} // namespace kirlet::controls
