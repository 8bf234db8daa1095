// Draws the video table's cells: the title cell with its small thumbnail,
// title, channel and the speaker of the loaded video; the progress and
// offline cells with their bars; the text cells in their tones.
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
};

} // namespace orvane
