/*
 * Shares one surface among slots by reparenting: the slot that is the surface's parent holds it,
 * so a slot loses it without being told once another calls take(). The controls flag and
 * double-click action are stored here first and forwarded only while the surface is held, so
 * values set in the meantime reach it on the next take().
 */
#include "PlayerScreen/VideoSurfaceSlot.h"

#include "PlayerScreen/VideoSurface.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvane {

VideoSurfaceSlot::VideoSurfaceSlot(VideoSurface* surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
    setObjectName(QStringLiteral("videoSlot"));
    // paintEvent fills the whole rect, which is what lets Qt skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoSurfaceSlot::~VideoSurfaceSlot() {
    // Unparented before QWidget's destructor runs, which would otherwise delete the surface along
    // with the slot's children.
    if (holdsSurface()) {
        surface_->hide();
        surface_->setParent(nullptr);
    }
}

bool VideoSurfaceSlot::holdsSurface() const {
    return surface_ && surface_->parentWidget() == this;
}

void VideoSurfaceSlot::setControls(bool on) {
    controls_ = on;
    if (holdsSurface())
        surface_->setControls(on);
}

void VideoSurfaceSlot::setDoubleClickAction(std::function<void()> action) {
    doubleClick_ = std::move(action);
    if (holdsSurface())
        surface_->setDoubleClickAction(doubleClick_);
}

void VideoSurfaceSlot::take() {
    if (!surface_)
        return;
    if (!holdsSurface()) {
        surface_->setParent(this);
        // Bottom of the stacking order, so the slot's other children stay visible above the
        // picture.
        surface_->lower();
    }
    surface_->setGeometry(rect());
    surface_->setControls(controls_);
    surface_->setDoubleClickAction(doubleClick_);
    // Changing a widget's parent hides it, so it has to be shown again.
    surface_->show();
}

void VideoSurfaceSlot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    take();
}

void VideoSurfaceSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (holdsSurface())
        surface_->setGeometry(rect());
}

void VideoSurfaceSlot::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void VideoSurfaceSlot::mouseDoubleClickEvent(QMouseEvent* event) {
    // Without the surface the slot itself answers the double-click.
    if (event->button() == Qt::LeftButton && doubleClick_) {
        // Runs from a copy, so the action may replace doubleClick_ or destroy this slot; no member
        // is touched afterwards.
        const std::function<void()> action = doubleClick_;
        action();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace orvane
