/*
 * Maps the seekable window of a live stream onto the width of the widget, for painting, hovering
 * and seeking alike. Mouse events set the hover point through setHover, and a press or drag also
 * seeks to it; leaving or hiding clears it. The model's signals, a changed hover point and a
 * resize all end in refresh, which places the two labels and asks for a repaint. The bar itself is
 * worked out afresh from the model in paintEvent.
 */
#include "PlayerScreen/LiveTimeline.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "PlayerScreen/TimelineLabel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace orvane {

LiveTimeline::LiveTimeline(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("liveTimeline"));
    // Without tracking, moves would arrive only while a button is held, and plain hovering would
    // show no label.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label_ = new TimelineLabel(QStringLiteral("liveHoverLabel"), this);
    label_->hide();
    windowLine_ = new QLabel(this);
    windowLine_->setObjectName(QStringLiteral("liveWindowLine"));
    // Lets the pointer through to the timeline, so hovering and seeking also work over the text.
    windowLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The smallest caption, in the palette's third level of text.
    QFont small = styledFont(font(), TextStyle::caption);
    // One pixel below the caption size, but not under 9: 11 gives 10, and 9 stays 9.
    small.setPixelSize(std::max(small.pixelSize() - 1, 9));
    windowLine_->setFont(small);
    // Taken from the palette the line inherits, again at each change: the
    // full-screen bar gives it a dark scheme of its own.
    applyTextLevel(*windowLine_, TextLevel::tertiary);

    for (auto signal : {&PlayerModel::positionChanged, &PlayerModel::videoChanged})
        connect(&env.model, signal, this, &LiveTimeline::refresh);
    refresh();
}

QString LiveTimeline::behindText(double behind) {
    if (behind < liveThreshold)
        return QStringLiteral("Live");
    return QStringLiteral("\u2212") + fmtTime(behind);
}

QString LiveTimeline::windowText(double span) {
    if (span > windowLineMinimum)
        return QStringLiteral("You can go back ") + fmtDuration(span);
    return {};
}

std::pair<double, double> LiveTimeline::window() const {
    const auto [lo, hi] = env_.model.liveWindow();
    // The span is at least one second, since paintEvent divides by it. A window from 100 to 100
    // gives 100 and 1.
    return {lo, std::max(hi - lo, 1.0)};
}

void LiveTimeline::setHover(std::optional<double> x) {
    // A drag can go on outside the widget; its point is held at the nearer end.
    if (x)
        x = std::clamp(*x, 0.0, static_cast<double>(width()));
    // Moves that change nothing, such as dragging on beyond an end, cost no refresh.
    if (hoverX_ == x)
        return;
    hoverX_ = x;
    refresh();
}

void LiveTimeline::seekTo(double x) {
    // Stores the clamped point first, and the seek below uses that rather than the raw x, so label
    // and target agree.
    setHover(x);
    const double w = width();
    if (!hoverX_ || w <= 0)
        return;
    const auto [lo, span] = window();
    // With a window from 1000 to 1600 and a width of 400, x = 100 seeks to 1000 + 600 * 100 / 400
    // = 1150.
    env_.model.seek(lo + span * *hoverX_ / w);
}

void LiveTimeline::refresh() {
    const auto [lo, span] = window();
    const double hi = env_.model.liveWindow().second;
    // At least 1, as the hover position is divided by it even before the widget has a size.
    const double w = std::max(width(), 1);
    if (hoverX_) {
        label_->setText(behindText(hi - (lo + span * *hoverX_ / w)));
        // Keeps the label's centre 40 pixels from both ends. Below a width of 80 the two limits
        // cross, which std::clamp does not allow; here the right one wins.
        label_->centreAt(std::min(std::max(*hoverX_, 40.0), w - 40), 6);
        label_->show();
    } else {
        label_->hide();
    }
    windowLine_->setText(windowText(span));
    windowLine_->adjustSize();
    const QSize size = windowLine_->sizeHint();
    // Centred on the fixed point (80, 50), below the bar: a text of 100 by 12 starts at (30, 44).
    windowLine_->setGeometry(80 - size.width() / 2, 50 - size.height() / 2, size.width(),
                             size.height());
    update();
}

void LiveTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const auto [lo, span] = window();
    // Clamped because the position can lie outside the window, which moves on with the stream. At
    // 1300 in a window from 1000 to 1600 half of the width is played.
    const double played = std::clamp((env_.model.currentTime() - lo) / span * w, 0.0, w);
    QColor track = canvasColor(CanvasColor::secondary, palette());
    track.setAlphaF(track.alphaF() * 0.3);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 30, w, 8), 2, 2);
    painter.setBrush(canvasColor(CanvasColor::red, palette()));
    painter.drawRoundedRect(QRectF(0, 30, played, 8), 2, 2);
    painter.setBrush(canvasColor(CanvasColor::white, palette()));
    // The knob's centre lies at y = 34, the middle of the bar that runs from 30 to 38.
    painter.drawEllipse(QRectF(played - 6, 28, 12, 12));
}

void LiveTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    seekTo(event->position().x());
}

void LiveTimeline::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports held buttons in buttons(); its button() is empty.
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->position().x());
    else
        setHover(event->position().x());
}

void LiveTimeline::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHover(std::nullopt);
}

void LiveTimeline::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden under the pointer (the full-screen controls fading out) is
    // left: the bubble must not stay behind.
    setHover(std::nullopt);
}

void LiveTimeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label's place depends on the width, so it is worked out again.
    refresh();
}

} // namespace orvane
