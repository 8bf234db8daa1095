/*
 * Wraps items onto lines in one routine, arrange, which both measures and places, so the height
 * promised for a width matches the layout made for it. Items with nothing to show are skipped. The
 * layout owns its items but not their widgets, and whoever takes an item out with takeAt has to
 * delete it.
 */
#include "Collect/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace orvane {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

// addChildWidget gives the widget its parent and takes it out of any layout it was in. A negative
// index means the front.
void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    items_.insert(std::clamp(index, 0, count()), item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < count() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        size.setWidth(size.width() + item->sizeHint().width() + spacing());
        size.setHeight(std::max(size.height(), item->sizeHint().height()));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// As wide as the widest single item, since lines can wrap down to one item each.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines of items, each with its height, placed once a line is full.
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    int y = area.y();
    QList<Placed> line;
    int lineWidth = 0;
    int lineHeight = 0;
    auto flush = [&] {
        int x = area.x();
        if (apply) {
            for (const Placed& placed : line) {
                const int top = y + (lineHeight - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + spacing();
            }
        }
        y += lineHeight + spacing();
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the area is narrowed to it and gets a line to itself.
        size.setWidth(std::min(size.width(), area.width()));
        // In an area 200 wide with spacing 5, items of 90 and 80 fill 175; a third of 30 would
        // reach 210, so it starts a new line. An empty line never wraps.
        if (!line.isEmpty() && lineWidth + spacing() + size.width() > area.width())
            flush();
        lineWidth += (line.isEmpty() ? 0 : spacing()) + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.append({item, size});
    }
    if (!line.isEmpty()) {
        // The item that expands horizontally fills what the last line leaves.
        for (Placed& placed : line) {
            if (placed.item->expandingDirections() & Qt::Horizontal) {
                placed.size.setWidth(placed.size.width() + std::max(0, area.width() - lineWidth));
                break;
            }
        }
        flush();
    }
    const QMargins margins = contentsMargins();
    // Takes back the spacing that the last flush added below its line.
    return y - spacing() - rect.y() + margins.bottom();
}

} // namespace orvane
