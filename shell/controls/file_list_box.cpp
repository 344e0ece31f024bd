#include "file_list_box.h"

#include "directory_listing.h"
#include "list_item_delegate.h"
#include "paths.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include "kirlet/io_error.h"

namespace kirlet::controls {

namespace {

QByteArray StartingDirectory() {
    try {
        return CurrentDirectory();
    } catch (const kirlet::IoError&) {
        return "/";
    }
}

bool IsRightButtonPress(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

} // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent), directory_(StartingDirectory()) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new ListItemDelegate(kListRowHeight, 0, this));
    watchForRightButton(this);
    watchForRightButton(viewport());
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        watchForRightButton(bar);
        watchForRightButton(bar->parentWidget());
    }
    reread();
}

void FileListBox::setMask(const QByteArray& mask) {
    mask_ = FileMask(mask);
    reread();
}

void FileListBox::setDirectory(const QByteArray& directory) {
    const QByteArray canonical = CanonicalDirectory(directory);
    const QList<QByteArray> names = ListMatchingFiles(canonical, mask_);
    directory_ = canonical;
    showNames(names);
}

void FileListBox::selectItem(int index) {
    const QSignalBlocker blocker(this);
    if (index < 0 || index >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(index);
    scrollToItem(item(index));
}

QByteArray FileListBox::fileName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return {};
    }
    return JoinPath(directory_, selected.first()->data(kBytesRole).toByteArray());
}

QByteArray FileListBox::itemName(int index) const {
    const QListWidgetItem* listed = item(index);
    return listed ? listed->data(kBytesRole).toByteArray() : QByteArray();
}

void FileListBox::reread() {
    QList<QByteArray> names;
    try {
        names = ListMatchingFiles(directory_, mask_);
    } catch (const kirlet::IoError&) {
        // Nothing to show; the directory list reports the problem when the user moves there again.
    }
    showNames(names);
    viewport()->repaint();
}

void FileListBox::setPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
}

bool FileListBox::eventFilter(QObject* watched, QEvent* event) {
    if (!IsRightButtonPress(event)) {
        return QListWidget::eventFilter(watched, event);
    }
    // Taken here, before the list sees the press, so the selection stays as it was.
    if (popupMenu_) {
        popupMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
    return true;
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (QListWidgetItem* under = itemAt(event->position().toPoint())) {
        setCurrentItem(under);
    }
    emit fileDoubleClicked();
}

// The menu key and Shift+F10 arrive as context-menu events; refusing those keeps the menu a mouse-only one.
void FileListBox::watchForRightButton(QWidget* part) {
    part->setContextMenuPolicy(Qt::PreventContextMenu);
    part->installEventFilter(this);
}

void FileListBox::showNames(const QList<QByteArray>& names) {
    clear();
    for (const QByteArray& name : names) {
        auto* listed = new QListWidgetItem(DisplayName(name), this);
        listed->setData(kBytesRole, name);
    }
}

} // namespace kirlet::controls
