/*
 * Draws the current caption over the video area and animates the box's distance from the bottom.
 * The model's text reaches text_ through refresh(), and setLift() drives shownLift_ through the
 * animation; both end in a repaint. captionBox() and paintEvent() work from the same geometry()
 * and the same font, and measuring and drawing have to stay in step or the text will not fit its
 * box.
 */
#include "PlayerScreen/CaptionOverlay.h"

#include "Player/PlayerModel.h"
#include "Shell/AccessibleControls.h"
#include "Shell/Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr double lineSpacing = 2;
// Shared by measuring and drawing: with different flags the text could wrap at other places than
// the box was sized for.
constexpr int textFlags = Qt::AlignHCenter | Qt::TextWordWrap;

} // namespace

// Scales with the area. At 1000 by 600 with no lift the font is 25.2, the box at most 800 wide and
// the inset 36; a lift of 80 makes the inset 80. The font stays at 15 below a height of about 357
// and at 40 above about 952.
CaptionOverlay::Geometry CaptionOverlay::geometry(QSizeF area, double lift) {
    Geometry result;
    result.fontSize = std::clamp(area.height() * 0.042, 15.0, 40.0);
    result.maxWidth = area.width() * 0.8;
    result.bottomInset = std::max(lift, area.height() * 0.06);
    return result;
}

CaptionOverlay::CaptionOverlay(PlayerModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("captionOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // A screen reader reads each new cue as it comes, as a notification.
    setAccessibleRole(*this, QAccessible::Notification);
    liftAnimation_ = new QVariantAnimation(this);
    const MotionAnimation ease = Motion::easeInOut(0.25);
    liftAnimation_->setEasingCurve(ease.curve);
    liftAnimation_->setDuration(static_cast<int>(ease.duration.count()));
    connect(liftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownLift_ = value.toDouble();
        update();
    });
    connect(&model_, &PlayerModel::captionTextChanged, this, &CaptionOverlay::refresh);
    refresh();
}

void CaptionOverlay::setLift(double lift) {
    // Setting the same target again must not restart a running animation.
    if (lift == lift_)
        return;
    lift_ = lift;
    liftAnimation_->stop();
    // While hidden there is nothing to watch, so the box goes straight to its place and is already
    // there when shown.
    if (!isVisible()) {
        shownLift_ = lift;
        return;
    }
    // Starts from where the box is drawn, not from the last target: a move from 0 to 80 reversed
    // at 50 goes back from 50 without a jump.
    liftAnimation_->setStartValue(shownLift_);
    liftAnimation_->setEndValue(lift);
    liftAnimation_->start();
}

void CaptionOverlay::refresh() {
    const QString text = model_.captionText().value_or(QString());
    // Compared before text_ is overwritten. No caption and an empty caption are treated alike, and
    // neither is announced. The name is set before the announcement, which is made from it.
    const bool newCue = text != text_ && !text.isEmpty();
    text_ = text;
    setAccessibleName(text_.isEmpty() ? QString() : QStringLiteral("Caption: ") + text_);
    if (newCue && isVisible())
        announceAccessibleName(*this);
    update();
}

QFont CaptionOverlay::captionFont(double size) const {
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF CaptionOverlay::textSize(const Geometry& geometry) const {
    // Measured on the widget, as the text is drawn: the screen's metrics
    // can differ by a fraction, enough to wrap a line that measured fits.
    const QFontMetricsF metrics(captionFont(geometry.fontSize), this);
    // The padding on both sides comes off first: 800 wide at font size 25.2 leaves 800 - 2 × 0.45
    // × 25.2 = 777.32 for the text.
    const double innerWidth =
        std::max(1.0, geometry.maxWidth - 2 * horizontalPadding * geometry.fontSize);
    const QStringList lines = text_.split(u'\n');
    double width = 0;
    double height = 0;
    int lineCount = 0;
    for (const QString& line : lines) {
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, innerWidth, 1e6), textFlags, line);
        width = std::max(width, bounds.width());
        // Word wrapping can turn one line of the caption into several, so the count is worked back
        // from the measured height; it is at least 1, even for an empty line.
        const int wrapped =
            std::max(1, static_cast<int>(std::lround(bounds.height() / metrics.lineSpacing())));
        lineCount += wrapped;
        height += bounds.height();
    }
    // Counts only the gaps between lines: a line wrapped in two plus a single one makes 3 lines
    // and adds 4.
    height += lineSpacing * std::max(0, lineCount - 1);
    // Whole pixels: a box a fraction narrower than its text wraps the last
    // word out of it.
    return {std::min(std::ceil(width), innerWidth), height};
}

// Uses the animated lift, so the box moves with each step. In an area 600 high with an inset of
// 36, a box 40 high has its top at 524.
QRectF CaptionOverlay::captionBox() const {
    if (text_.isEmpty())
        return {};
    const Geometry g = geometry(size(), shownLift_);
    const QSizeF inner = textSize(g);
    const QSizeF box(inner.width() + 2 * horizontalPadding * g.fontSize,
                     inner.height() + 2 * verticalPadding * g.fontSize);
    return {(width() - box.width()) / 2, height() - g.bottomInset - box.height(), box.width(),
            box.height()};
}

void CaptionOverlay::paintEvent(QPaintEvent*) {
    const QRectF box = captionBox();
    if (box.isEmpty())
        return;
    const Geometry g = geometry(size(), shownLift_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.72 * 255)));
    painter.setFont(captionFont(g.fontSize));
    painter.setPen(Qt::white);
    const QRectF inner =
        box.adjusted(horizontalPadding * g.fontSize, verticalPadding * g.fontSize,
                     -horizontalPadding * g.fontSize, -verticalPadding * g.fontSize);
    // Line by line, so the 2-point spacing between lines holds.
    const QFontMetricsF metrics(painter.font(), this);
    double y = inner.top();
    for (const QString& line : text_.split(u'\n')) {
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, inner.width(), 1e6), textFlags, line);
        painter.drawText(QRectF(inner.left(), y, inner.width(), bounds.height()), textFlags, line);
        const int wrapped =
            std::max(1, static_cast<int>(std::lround(bounds.height() / metrics.lineSpacing())));
        // Matches the gaps counted in textSize(): after a line wrapped in two the next starts 4
        // lower. The gap added after the last line moves nothing.
        y += bounds.height() + lineSpacing * wrapped;
    }
}

} // namespace orvane
