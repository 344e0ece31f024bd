#include "list_item_delegate.h"

namespace kirlet::controls {

ListItemDelegate::ListItemDelegate(int rowHeight, int indentPerLevel, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight), indentPerLevel_(indentPerLevel) {}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + indentOf(index), rowHeight_};
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + indentOf(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

int ListItemDelegate::indentOf(const QModelIndex& index) const {
    return index.data(kIndentLevelRole).toInt() * indentPerLevel_;
}

} // namespace kirlet::controls
