/*
 * Gives derived delegates a shared row width and background, both worked out afresh on each call
 * from the view and the style option.
 */
#include "ViewportRowDelegate.h"

#include <QPainter>

namespace orvane {

// The view is also the QObject parent and deletes the delegate, so view_ stays valid while rows
// are painted.
ViewportRowDelegate::ViewportRowDelegate(QAbstractItemView& view)
    : QStyledItemDelegate(&view), view_(view) {}

int ViewportRowDelegate::rowWidth() const {
    return view_.viewport()->width();
}

void ViewportRowDelegate::paintBackground(QPainter& painter, const QStyleOptionViewItem& option,
                                          bool current, float currentAlpha) {
    const QPalette& palette = option.palette;
    // Current wins over hover, so the two tints never stack on one row.
    if (current) {
        QColor accent = palette.color(QPalette::Highlight);
        accent.setAlphaF(currentAlpha);
        painter.fillRect(option.rect, accent);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = palette.color(QPalette::Text);
        hover.setAlphaF(0.04f);
        painter.fillRect(option.rect, hover);
    }
}

} // namespace orvane
