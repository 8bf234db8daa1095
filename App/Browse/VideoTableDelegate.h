// Draws the video table's cells: the title cell with its small thumbnail,
// title, channel and the speaker of the loaded video; the progress and
// offline cells with their bars; the text cells in their tones; a ring
// around the row that has the keyboard focus.
#pragma once

#include <QStyledItemDelegate>

namespace orvane {

class VideoTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static void paintFocusRing(QPainter& painter, const QRect& cell, bool first, bool last,
                               const QPalette& palette, bool selected);
};

} // namespace orvane
