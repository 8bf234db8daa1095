// Draws a transcript paragraph: its start time in a fixed column and the
// text wrapped over as many lines as it needs, on a faint accent
// background while it is being spoken.
#pragma once

#include "ViewportRowDelegate.h"

namespace orvane {

class TranscriptRowDelegate : public ViewportRowDelegate {
public:
    // Rows are as wide as the view's viewport.
    explicit TranscriptRowDelegate(QAbstractItemView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orvane
