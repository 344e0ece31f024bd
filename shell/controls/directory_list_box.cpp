/*
 * Shows the path to the current directory and its sub-directories as an indented list, each row
 * carrying its full path as bytes. Keyboard and double-click both lead to openEntry, which calls
 * setDirectory under the error guard. A move does everything that may be refused first, then
 * updates the linked file list, rebuilds the rows and announces the change.
 */
#include "directory_list_box.h"

#include "application.h"
#include "directory_listing.h"
#include "file_list_box.h"
#include "list_item_delegate.h"
#include "name_text.h"
#include "paths.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "kirlet/io_error.h"

namespace kirlet::controls {

namespace {

constexpr int kIndentPerLevel = 8;

// Falls back to the root, so that a lost working directory does not stop the widget from being
// constructed.
QByteArray StartingDirectory() {
    try {
        return CurrentDirectory();
    } catch (const kirlet::IoError&) {
        return "/";
    }
}

// Used at construction, where an unlistable directory still shows its ancestors, just without
// sub-directories.
QList<QByteArray> SubdirectoriesIfListable(const QByteArray& directory) {
    try {
        return ListSubdirectories(directory);
    } catch (const kirlet::IoError&) {
        return {};
    }
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent), directory_(StartingDirectory()) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setIconSize(QSize(kListRowHeight, kListRowHeight));
    setItemDelegate(new ListItemDelegate(kListRowHeight, kIndentPerLevel, this));
    showTree(SubdirectoriesIfListable(directory_));
}

void DirectoryListBox::setFileList(FileListBox* fileList) {
    fileList_ = fileList;
    if (fileList) {
        // The link is already made at this point, so it stays even if the file list cannot move
        // now.
        RunGuarded([this, fileList] { fileList->setDirectory(directory_); });
    }
}

void DirectoryListBox::setDirectory(const QByteArray& directory) {
    const QByteArray canonical = CanonicalDirectory(directory);
    // Listed before anything changes: a throw here or in the file list's own move leaves
    // directory_ and the rows untouched.
    const QList<QByteArray> subdirectories = ListSubdirectories(canonical);
    if (fileList_) {
        fileList_->setDirectory(canonical);
    }
    const bool changed = canonical != directory_;
    directory_ = canonical;
    // Rebuilt even when the directory is the same, which picks up sub-directories added or removed
    // since.
    showTree(subdirectories);
    if (changed) {
        // Emitted last, so receivers see the new directory and the finished rows.
        emit directoryChanged(directory_);
    }
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        openEntry(currentItem());
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        event->accept();
        // Row 0 is the root, which has no directory above it; elsewhere the row just before the
        // current directory is its parent.
        if (currentDirectoryRow_ > 0) {
            openEntry(item(currentDirectoryRow_ - 1));
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (QListWidgetItem* under = itemAt(event->position().toPoint())) {
        setCurrentItem(under);
        openEntry(under);
    }
}

// The entry is copied out first: a successful move rebuilds the list and deletes it.
void DirectoryListBox::openEntry(const QListWidgetItem* entry) {
    if (!entry) {
        return;
    }
    const QByteArray path = entry->data(kBytesRole).toByteArray();
    if (!RunGuarded([this, &path] { setDirectory(path); })) {
        // After a refused move the highlight returns from the entry tried to the directory still
        // shown.
        highlightCurrentDirectory();
    }
}

void DirectoryListBox::showTree(const QList<QByteArray>& subdirectories) {
    clear();
    const QList<QByteArray> chain = PathChain(directory_);
    for (qsizetype level = 0; level < chain.size(); ++level) {
        addEntry(chain[level], static_cast<int>(level), true);
    }
    // For "/usr/share" the chain takes rows 0 to 2, so this is 2, and the sub-directories follow
    // from row 3 at level 3.
    currentDirectoryRow_ = static_cast<int>(chain.size() - 1);
    const int subdirectoryLevel = static_cast<int>(chain.size());
    for (const QByteArray& name : subdirectories) {
        addEntry(JoinPath(directory_, name), subdirectoryLevel, false);
    }
    highlightCurrentDirectory();
}

void DirectoryListBox::addEntry(const QByteArray& path, int level, bool open) {
    const QIcon folder = style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
    // Filled in before it joins the list, which is quicker for a directory of many sub-directories.
    auto* entry = new QListWidgetItem(folder, DisplayName(LastComponent(path)));
    // The exact bytes are kept beside the displayed text, and openEntry uses them to find the
    // directory.
    entry->setData(kBytesRole, path);
    entry->setData(kIndentLevelRole, level);
    // The list takes ownership of the entry; clear() deletes it.
    addItem(entry);
}

void DirectoryListBox::highlightCurrentDirectory() {
    setCurrentRow(currentDirectoryRow_);
    scrollToItem(currentItem());
}

} // namespace kirlet::controls
