#include "list_item_delegate.h"

#include <QPainter>
#include <QPen>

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
    paintFocusOnHighlight(painter, indented);
}

// The style draws the focus frame in a shade of the highlight, which cannot be seen on a highlighted
// row; a dotted frame in the highlighted text's colour can, as on the old desktop.
void ListItemDelegate::paintFocusOnHighlight(QPainter* painter, const QStyleOptionViewItem& option) const {
    const QStyle::State focusedHighlight = QStyle::State_HasFocus | QStyle::State_Selected;
    if ((option.state & focusedHighlight) != focusedHighlight) {
        return;
    }
    painter->save();
    QPen pen(option.palette.color(QPalette::Active, QPalette::HighlightedText), 1, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

int ListItemDelegate::indentOf(const QModelIndex& index) const {
    return index.data(kIndentLevelRole).toInt() * indentPerLevel_;
}

} // namespace kirlet::controls
