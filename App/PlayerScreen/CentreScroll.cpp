/*
 * Glides a view's vertical scroll bar to the place where the given row is centred, with at most
 * one animation running.
 */
#include "CentreScroll.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QVariantAnimation>

namespace orvane {

CentreScroll::CentreScroll(QAbstractItemView& view, MotionAnimation motion)
    : view_(view), motion_(std::move(motion)) {}

void CentreScroll::scrollTo(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // Stopped before the bar is read, so that the new glide starts where the old one got to and
    // two animations never pull at the bar together.
    if (running_)
        running_->stop();
    QScrollBar& bar = *view_.verticalScrollBar();
    const int from = bar.value();
    // The view works out the centred position itself; the bar is put back
    // and moved there over the animation.
    view_.scrollTo(index, QAbstractItemView::PositionAtCenter);
    const int to = bar.value();
    if (from == to)
        return;
    const MotionAnimation& motion = motion_;
    // With no duration the bar already stands at its target, so the move is a plain jump.
    if (motion.duration.count() <= 0)
        return;
    bar.setValue(from);
    auto* animation = new QVariantAnimation(&view_);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(motion.duration.count()));
    animation->setEasingCurve(motion.curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, &bar,
                     [&bar](const QVariant& value) { bar.setValue(value.toInt()); });
    // The animation deletes itself when it stops, and the QPointer then becomes null by itself.
    running_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace orvane
