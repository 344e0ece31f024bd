#pragma once
// How the file and directory lists draw their rows: one fixed height, and each row indented by its
// level, so the directory list reads as a tree. The row with the keyboard's focus shows it also when
// it is highlighted, as the directory list's current directory always is.

#include <QStyledItemDelegate>

namespace kirlet::controls {

// The exact bytes a row stands for: a bare file name, or a directory's path.
inline constexpr int kBytesRole = Qt::UserRole;
// How deep a row sits in the directory tree; rows without it are not indented.
inline constexpr int kIndentLevelRole = Qt::UserRole + 1;

inline constexpr int kListRowHeight = 16;

class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ListItemDelegate(int rowHeight, int indentPerLevel, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int indentOf(const QModelIndex& index) const;
    void paintFocusOnHighlight(QPainter* painter, const QStyleOptionViewItem& option) const;

    int rowHeight_;
    int indentPerLevel_;
};

} // namespace kirlet::controls
