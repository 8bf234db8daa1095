// Brings a row of a list view to the vertical centre with an animation of
// the scroll bar, so following playback glides instead of jumping. The
// user's own scrolling is never blocked: each call moves once.
#pragma once

#include "Shell/Motion.h"

#include <QPointer>

class QAbstractItemView;
class QModelIndex;
class QVariantAnimation;

namespace orvane {

class CentreScroll {
public:
    // motion: the animation to run, already chosen for Reduce Motion.
    CentreScroll(QAbstractItemView& view, MotionAnimation motion);
    void scrollTo(const QModelIndex& index);

private:
    QAbstractItemView& view_;
    MotionAnimation motion_;
    QPointer<QVariantAnimation> running_;
};

} // namespace orvane
