/*
 * Turns mouse drags on a narrow handle into a sidebar width, which it announces by signal; it
 * resizes nothing but itself. A press notes the pointer, moves compute the width from there, and
 * the release ends the drag.
 */
#include "Shell/SidebarDivider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane {

SidebarDivider::SidebarDivider(double width, QWidget* parent) : QWidget(parent), width_(width) {
    setObjectName(QStringLiteral("sidebarDivider"));
    setFixedWidth(handleWidth);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SidebarDivider::setSidebarWidth(double width) {
    // Stops repeated signals, as when a drag goes on past a bound.
    if (width == width_)
        return;
    width_ = width;
    emit sidebarWidthChanged(width);
}

double SidebarDivider::dragged(double start, double travel) {
    // From 300, a travel of 200 gives 420, not 500, and one of -100 gives 240.
    return std::clamp(start + travel, minimumWidth, maximumWidth);
}

void SidebarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    // The line is at x = 4, the middle of the nine pixels.
    painter.fillRect(QRect(handleWidth / 2, 0, 1, height()), line);
}

void SidebarDivider::mousePressEvent(QMouseEvent* event) {
    // Global, because the handle itself may move with the width and local positions would shift
    // under the pointer.
    pressX_ = event->globalPosition().x();
    event->accept();
}

void SidebarDivider::mouseMoveEvent(QMouseEvent* event) {
    const double travel = event->globalPosition().x() - pressX_;
    if (!start_ && std::abs(travel) < 1)
        return; // a drag begins after one pixel
    // Fixed for the whole drag, since travel is counted from the press and not from the last move.
    if (!start_)
        start_ = width_;
    setSidebarWidth(dragged(*start_, travel));
    event->accept();
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent* event) {
    start_.reset();
    event->accept();
}

SidebarMaterial::SidebarMaterial(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarMaterial"));
}

void SidebarMaterial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(),
                     palette().color(QPalette::Window).darker(isActiveWindow() ? 104 : 102));
}

} // namespace orvane
