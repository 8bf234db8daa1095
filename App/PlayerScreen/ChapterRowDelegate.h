// Draws a chapter row: the start time in a fixed column, the title (bold on
// the current row, at most two lines), the length at the trailing edge and,
// on the current row, a red bar of the progress through the chapter over a
// faint accent background.
#pragma once

#include "ViewportRowDelegate.h"

namespace orvane {

class ChapterRowDelegate : public ViewportRowDelegate {
public:
    // Rows are as wide as the view's viewport.
    explicit ChapterRowDelegate(QAbstractItemView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orvane
