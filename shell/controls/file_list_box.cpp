#include "file_list_box.h"

#include "directory_listing.h"
#include "list_item_delegate.h"
#include "name_text.h"
#include "paths.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>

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

bool IsMenuKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Menu ||
           (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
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
    // The list itself takes the context-menu requests of the keyboard; its parts refuse those of the mouse.
    installEventFilter(this);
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

QByteArray FileListBox::fileNameOf(int index) const {
    const QListWidgetItem* listed = item(index);
    return listed ? JoinPath(directory_, listed->data(kBytesRole).toByteArray()) : QByteArray();
}

bool FileListBox::isSelectedRow(int index) const {
    const QListWidgetItem* listed = item(index);
    return listed && listed->isSelected();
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

bool FileListBox::swallowsSelectionInput(const QEvent* event) const {
    if (!selectionLocked_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->button() != Qt::RightButton;
    default:
        return false;
    }
}

bool FileListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && swallowsSelectionInput(event)) {
        return true;
    }
    if (!IsRightButtonPress(event)) {
        return QListWidget::eventFilter(watched, event);
    }
    // Taken here, before the list sees the press, so the selection stays as it was.
    if (popupMenu_) {
        popupMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
    return true;
}

// The mouse's requests have opened the menu already, at the pointer, from the right button's press.
void FileListBox::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openPopupFromKeyboard();
    }
}

// The list view makes its first row the current one when it takes the focus, so that the first Down
// would select the second. With nothing selected there is no current row: Down selects the first.
void FileListBox::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    if (selectedItems().isEmpty() && currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

void FileListBox::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

// With no current name the view draws no focus: the frame goes round the first name (where Down
// will go), or inside the empty list, so that the keyboard's place is always seen.
void FileListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (!hasFocus() || currentIndex().isValid()) {
        return;
    }
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = palette().color(QPalette::Base);
    focus.rect = count() > 0 ? visualItemRect(item(0)) : viewport()->rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit returnPressed();
        return;
    }
    // Not every platform turns these keys into a context-menu request (X11 does not for Shift+F10).
    if (IsMenuKey(event)) {
        event->accept();
        openPopupFromKeyboard();
        return;
    }
    if (selectionLocked_) {
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FileListBox::openPopupFromKeyboard() {
    if (!popupMenu_ || popupMenu_->isVisible()) {
        return;
    }
    QPoint corner = viewport()->rect().topLeft();
    const QRect current = currentItem() ? visualItemRect(currentItem()) : QRect();
    if (current.isValid() && viewport()->rect().intersects(current)) {
        corner = current.bottomLeft();
    }
    popupMenu_->popup(viewport()->mapToGlobal(corner));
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

// A scroll bar would answer a context-menu request with a menu of its own over ours.
void FileListBox::watchForRightButton(QWidget* part) {
    part->setContextMenuPolicy(Qt::PreventContextMenu);
    part->installEventFilter(this);
}

// Each item gets its bytes before it joins the list: data set on an item that is already listed is
// announced to the view one change at a time, which makes a directory of ten thousand texts slow.
void FileListBox::showNames(const QList<QByteArray>& names) {
    clear();
    for (const QByteArray& name : names) {
        auto* listed = new QListWidgetItem(DisplayName(name));
        listed->setData(kBytesRole, name);
        addItem(listed);
    }
}

} // namespace kirlet::controls
