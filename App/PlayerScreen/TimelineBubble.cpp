/*
 * Shows a label and an optional picture over a point of the timeline, as a widget parented to the
 * timeline's window. present() takes the content, has place() work out the geometry, and then
 * shows the widget and starts the entrance. pictureIn_ drives that entrance: each change repaints,
 * and paintEvent() turns its value into opacity and scale. dismiss() leaves the content in place,
 * so present() resets the entrance when the bubble appears again.
 */
#include "PlayerScreen/TimelineBubble.h"

#include "PlayerScreen/TimelineLabel.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Above the timeline's top: the picture's centre, and the label's centre
// below it.
constexpr double pictureCentreY = -56;
constexpr double labelCentreY = 6;

} // namespace

TimelineBubble::TimelineBubble(QWidget& timeline, std::function<bool()> reduceMotion)
    : QWidget(timeline.window()), timeline_(&timeline), reduceMotion_(std::move(reduceMotion)) {
    pictureIn_ = new MotionValue(*this, 0, [this](double) { update(); });
    setObjectName(QStringLiteral("timelineBubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    label_ = new TimelineLabel(QStringLiteral("timelineHoverLabel"), this);
    // The bubble is not a child of the timeline and does not inherit its palette, so the label is
    // given it here and again at each present().
    label_->setPalette(timeline.palette());
    hide();
}

QString TimelineBubble::text() const {
    return label_->text();
}

void TimelineBubble::present(const QString& text, const std::optional<QImage>& preview, double bx) {
    label_->setText(text);
    label_->setPalette(timeline_ ? timeline_->palette() : palette());
    const bool reduce = reduceMotion_ && reduceMotion_();
    // Compares with the previous picture, so preview_ may be replaced only afterwards. A picture
    // that joins a visible bubble fades in, one that replaces another keeps its presence, and
    // losing the picture resets it to 0.
    if (preview && !preview_ && isVisible()) {
        pictureIn_->animateTo(1, Motion::animation(Motion::easeOut(0.12), reduce));
    } else if (!preview) {
        pictureIn_->jumpTo(0);
    }
    preview_ = preview;
    centreX_ = bx;
    place();
    // Asked after place(), because a change of parent there hides the widget, and before show(),
    // which would make the answer false every time.
    const bool appearing = !isVisible();
    show();
    raise();
    // The presence may still be 1 from the last time the bubble was up, so it restarts at 0.
    if (appearing)
        pictureIn_->jumpTo(0);
    if (appearing && preview_)
        pictureIn_->animateTo(1, Motion::animation(Motion::spring(0.16, 0.85), reduce));
    update();
}

void TimelineBubble::dismiss() {
    if (!isVisible())
        return;
    const bool reduce = reduceMotion_ && reduceMotion_();
    if (preview_) {
        const ViewChange shrink{.scale = 0.85, .anchor = pictureAnchor()};
        Motion::remove(*this, Motion::change(shrink, reduce),
                       Motion::animation(Motion::spring(0.16, 0.85), reduce));
    }
    hide();
}

double TimelineBubble::picturePresence() const {
    return preview_ ? pictureIn_->value() : 0;
}

QPointF TimelineBubble::pictureAnchor() const {
    // The hovered point just under the picture, in the bubble's unit square.
    return {0.5, (shadowMargin + pictureHeight) / std::max(1.0, double(height()))};
}

void TimelineBubble::place() {
    if (!timeline_)
        return;
    // The timeline may have moved into another window since the last show.
    if (parentWidget() != timeline_->window()) {
        setParent(timeline_->window());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    label_->adjustSize();
    const QSize labelSize = label_->sizeHint();
    // Wide enough for the picture with its shadow or for the label, whichever is larger, with odd
    // label widths rounded up. A label of 80 gives 104, one of 241 gives 121.
    const int halfWidth = std::max(pictureWidth / 2 + shadowMargin, (labelSize.width() + 1) / 2);
    // -56 - 54 - 8 = -118, so the picture starts at -110 and ends at -2, just above the timeline.
    const int top = static_cast<int>(pictureCentreY) - pictureHeight / 2 - shadowMargin;
    const int bottom = static_cast<int>(std::ceil(labelCentreY + labelSize.height() / 2.0)) + 1;
    const QPoint origin = timeline_->mapTo(parentWidget(), QPoint(0, 0));
    // For a centre of 300 and a half width of 104, left is 196 and the label is centred at 104 in
    // the bubble.
    const int left = static_cast<int>(std::lround(centreX_)) - halfWidth;
    setGeometry(origin.x() + left, origin.y() + top, 2 * halfWidth, bottom - top);
    // In this widget's coordinates the timeline's top-left is (-left, -top).
    label_->centreAt(centreX_ - left, labelCentreY - top);
}

void TimelineBubble::paintEvent(QPaintEvent*) {
    // The label is a child widget and paints itself, so without a picture there is nothing to
    // draw.
    if (!preview_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Coming in: scaled from 0.85 about the hovered point and faded, or
    // only faded under Reduce Motion.
    const double in = pictureIn_->value();
    // Opacity must lie between 0 and 1, so it is clamped; the scale below takes the value as it
    // is. Halfway in, at 0.5, the scale is 0.925.
    painter.setOpacity(std::clamp(in, 0.0, 1.0));
    if (!(reduceMotion_ && reduceMotion_())) {
        const QPointF anchor(width() * pictureAnchor().x(), height() * pictureAnchor().y());
        const double scale = 0.85 + 0.15 * in;
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }
    const QRectF frame((width() - pictureWidth) / 2.0, shadowMargin, pictureWidth, pictureHeight);
    // A soft shadow: black at 35 % spread over a few widening outlines,
    // moved 2 down.
    painter.setPen(Qt::NoPen);
    // Each ring has an alpha of 14 out of 255, and they overlap, so the shadow darkens towards the
    // picture. The widest reaches 6 + 2 = 8 below the frame, which is exactly shadowMargin.
    for (int ring = 6; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.35 * 255 / 6)));
        painter.drawRoundedRect(frame.translated(0, 2).adjusted(-ring, -ring, ring, ring), 6 + ring,
                                6 + ring);
    }
    QPainterPath clip;
    clip.addRoundedRect(frame, 6, 6);
    // The saved state confines the clip to the image; the outline drawn after restore() is not cut
    // by it.
    painter.save();
    painter.setClipPath(clip);
    // Fill and crop: scale to cover the frame, keep the centre.
    const QSizeF source = preview_->size();
    // The larger ratio covers the frame both ways. A 160 × 120 picture has ratios of 1.2 and 0.9,
    // is drawn at 192 × 144 and loses 18 at the top and at the bottom.
    const double scale = std::max(frame.width() / std::max(source.width(), 1.0),
                                  frame.height() / std::max(source.height(), 1.0));
    const QSizeF drawn = source * scale;
    const QRectF target(frame.center().x() - drawn.width() / 2,
                        frame.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
    painter.drawImage(target, *preview_);
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.35 * 255)), 1));
    // Half a pixel inwards, the 1-wide line lies wholly inside the frame's edge.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace orvane
