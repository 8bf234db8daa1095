// Draws the sidebar's rows: a section header in small secondary text, a
// page row as its symbol and title with its count (when above 0) at the
// trailing edge, the collections placeholder as dim caption text. Rows that
// carry a widget get only their highlight and the widget's height.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace orvane {

class SidebarItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SidebarItemDelegate(QAbstractItemView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The count text of a row; empty when the row shows none.
    static QString countText(const QModelIndex& index);

private:
    QAbstractItemView& view_;
};

} // namespace orvane
