/*
 * Makes a window frameless and gives it back resizing at its edges. One filter on the widget
 * notices when its native window appears or is replaced; a second, on that native window, sees
 * mouse events first, sets the resize cursor and starts the platform's resize.
 */
#include "Tavrel/WindowConfigurator.h"

#include <QMouseEvent>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace orvane {
namespace {

// Expects at least one edge, as no edges would give the vertical cursor. Top left and bottom right
// share the falling diagonal, the other two corners the rising one.
Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            (edges & Qt::LeftEdge) ? bool(edges & Qt::TopEdge) : bool(edges & Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

// The window is the parent and so owns the result; callers need not delete it.
WindowConfigurator* WindowConfigurator::configure(QWidget* window) {
    return new WindowConfigurator(window);
}

WindowConfigurator::WindowConfigurator(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("tavrel.configurator"));
    // Changing the flag hides a window that is already shown, so configure it before showing it or
    // show it again afterwards.
    window_->setWindowFlag(Qt::FramelessWindowHint, true);
    window_->installEventFilter(this);
    watchHandle();
}

// With a margin of 6 in an 800 by 600 window, x from 0 to 5 is the left edge and from 794 the
// right one; the point (2, 597) gives left and bottom. Points outside give no edges.
Qt::Edges WindowConfigurator::edgesAt(const QSize& size, const QPoint& point, int margin) {
    Qt::Edges edges;
    if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
        return edges;
    if (point.x() < margin)
        edges |= Qt::LeftEdge;
    if (point.x() >= size.width() - margin)
        edges |= Qt::RightEdge;
    if (point.y() < margin)
        edges |= Qt::TopEdge;
    if (point.y() >= size.height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowConfigurator::resizable() const {
    return !window_->isMaximized() && !window_->isFullScreen() &&
           window_->minimumSize() != window_->maximumSize();
}

// There may be no native window yet when the constructor calls this; WinIdChange and Show bring it
// back here.
void WindowConfigurator::watchHandle() {
    QWindow* handle = window_->windowHandle();
    if (!handle || handle == handle_)
        return;
    handle_ = handle;
    // The window's own events come before any widget sees them, so an edge
    // resizes even where a control reaches it.
    handle->installEventFilter(this);
}

bool WindowConfigurator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            watchHandle();
        return false;
    }
    if (watched != handle_)
        return false;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A window that cannot be resized yields no edges, which also clears a leftover cursor on
        // the next move.
        const Qt::Edges edges =
            resizable() ? edgesAt(handle_->size(), mouse->position().toPoint()) : Qt::Edges{};
        if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
            if (edges) {
                handle_->setCursor(cursorFor(edges));
                // Remembers that the cursor was set here, so it is unset once on leaving the edge
                // and not on every move.
                cursorSet_ = true;
            } else if (cursorSet_) {
                handle_->unsetCursor();
                cursorSet_ = false;
            }
        }
        // If the platform starts the resize, the press stops here and no widget sees it; if it
        // declines, the press goes on as usual.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges)
            return handle_->startSystemResize(edges);
    }
    return false;
}

} // namespace orvane
