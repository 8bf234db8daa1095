// The base of the side panel's row delegates: rows as wide as the view's
// viewport, on a faint accent background while current and a fainter tint
// under the pointer.
#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>

class QPainter;

namespace orvane {

class ViewportRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
protected:
    explicit ViewportRowDelegate(QAbstractItemView& view);

    // The width every row takes.
    int rowWidth() const;
    // Fills the row's background: the accent at currentAlpha when current,
    // else the hover tint while the pointer is over it, else nothing.
    static void paintBackground(QPainter& painter, const QStyleOptionViewItem& option, bool current,
                                float currentAlpha);

private:
    QAbstractItemView& view_;
};

} // namespace orvane
