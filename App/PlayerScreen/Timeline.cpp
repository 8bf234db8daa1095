/*
 * Turns pointer and key input into seeks on the player model, and hovering into a bubble with text
 * and a picture. The state the parts share is hoverX_: setHover() clamps and stores it, then
 * updates the canvas, the wanted preview and the bubble, in that order. Pictures arrive later
 * through the coroutine load(), which checks request_ and its stop token before it hands over a
 * result. Model and library signals run the same refresh methods, so a still pointer also gets
 * current content.
 */
#include "PlayerScreen/Timeline.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TimelineBubble.h"
#include "PlayerScreen/TimelineAccessible.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "Shell/HoverTipDebug.h"
#include "Shell/ViewEnvironment.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane {

Timeline::Timeline(const ViewEnvironment& env, PreviewSource previews, QWidget* parent)
    : QWidget(parent), env_(env), previews_(std::move(previews)) {
    setObjectName(QStringLiteral("timeline"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tab reaches it, a click does not take the focus (plain keys stay with
    // the player's key handling).
    setFocusPolicy(Qt::TabFocus);
    TimelineAccessible::install();
    canvas_ = new TimelineCanvas(env, this);

    const PlayerModel& model = env.model;
    // The chapter and length under a still pointer may differ in the new video, so the bubble text
    // is redone even if the preview request stays the same.
    connect(&model, &PlayerModel::videoChanged, this, [this] {
        refreshPreview();
        refreshBubble();
    });
    // A change to the entry being played can alter whether it has a local file, which decides
    // where previews come from.
    connect(&env.library, &Library::entryChanged, this, [this](const QString& id) {
        if (env_.model.entryID() == id)
            refreshPreview();
    });
    connect(&HoverTipDebug::shared(), &HoverTipDebug::timelineHoverChanged, this,
            &Timeline::forcedHoverChanged);
    connect(&model, &PlayerModel::positionChanged, this, &Timeline::positionMoved);
}

PlayerModel& Timeline::model() const {
    return env_.model;
}

void Timeline::positionMoved() {
    if (!QAccessible::isActive())
        return;
    // Playback moves the value many times a second; a reader is told of
    // each second once.
    const auto second = static_cast<long long>(std::floor(env_.model.currentTime()));
    // The new second is stored in the same step as the comparison. Positions 12.1, 12.4 and 13.0
    // send two events, for 12.1 and 13.0; the initial -1 lets second 0 be announced too.
    if (std::exchange(announcedSecond_, second) == second)
        return;
    QAccessibleValueChangeEvent moved(this, env_.model.currentTime());
    QAccessible::updateAccessibility(&moved);
}

void Timeline::keyPressEvent(QKeyEvent* event) {
    PlayerModel& model = env_.model;
    // Shift is let through because it lengthens the arrow step, and the keypad flag because it
    // only tells where the key sits. With another modifier, or with no video loaded, the key goes
    // to the base class, which leaves it for the parent.
    if (!model.meta() || event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double now = model.currentTime();
    // Applies to the two arrow keys only: 10 s plain, 60 s with Shift. Page Up and Page Down move
    // 60 s either way.
    const double shift = event->modifiers() & Qt::ShiftModifier ? 60 : TimelineAccessible::step;
    switch (event->key()) {
    case Qt::Key_Home:
        model.seek(0);
        break;
    case Qt::Key_End:
        model.seek(duration());
        break;
    case Qt::Key_PageUp:
        model.seek(now - 60);
        break;
    case Qt::Key_PageDown:
        model.seek(now + 60);
        break;
    case Qt::Key_Left:
        model.seek(now - shift);
        break;
    case Qt::Key_Right:
        model.seek(now + shift);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Timeline::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The canvas draws the focus ring by asking its parent for the focus and gets no focus event
    // itself, so it must be told to repaint.
    canvas_->update();
}

void Timeline::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    canvas_->update();
}

// The bubble is a child of the window, so it would outlive the timeline if it were not deleted
// here. If the window has already destroyed it, the QPointer is null and the delete does nothing.
Timeline::~Timeline() {
    loading_.request_stop();
    delete bubble_.data();
}

TimelineBubble* Timeline::bubble() const {
    // The object is kept after the pointer leaves, so the hover state decides, not whether a
    // bubble exists.
    return hoverX_ ? bubble_ : nullptr;
}

double Timeline::duration() const {
    const auto& meta = env_.model.meta();
    // At least one second, also without metadata, so that mapping between pixels and time never
    // works with a zero length.
    return std::max(meta ? meta->duration : 0.0, 1.0);
}

std::optional<QString> Timeline::downloadedFile() const {
    const auto& id = env_.model.entryID();
    if (!id)
        return std::nullopt;
    return Downloads::localFile(env_.library, *id);
}

double Timeline::bubbleCentre(double hoverX, double width) {
    // On a width of 600, hovering at 20 gives 98 and at 590 gives 502. Below a width of 196 the
    // two limits cross and the outer min wins: a width of 150 gives 52 for every point. std::clamp
    // may not be called with crossed limits.
    return std::min(std::max(hoverX, bubbleInset), width - bubbleInset);
}

QString Timeline::hoverText(double x) const {
    // A width of 0 would divide by zero. On 600 pixels and a 300 s video, x = 130 is 65 s and
    // reads "1:05", followed by the chapter title if there is one.
    const double w = std::max(width(), 1);
    const double t = duration() * x / w;
    QString text = fmtTime(t);
    if (const auto chapter = env_.model.chapter(t))
        text += QStringLiteral(" · ") + chapter->title;
    return text;
}

void Timeline::setHover(std::optional<double> x) {
    // During a drag the mouse stays grabbed and reports points beyond the edges; those count as
    // the nearest edge.
    if (x)
        x = std::clamp(*x, 0.0, static_cast<double>(width()));
    if (hoverX_ == x)
        return;
    // Stored before the calls below, since refreshPreview() and refreshBubble() read it from the
    // member.
    hoverX_ = x;
    canvas_->setHoverX(x);
    refreshPreview();
    refreshBubble();
}

void Timeline::seekTo(double x) {
    // The hover is set first so that the seek below uses the clamped point: dragging past the
    // right edge seeks to the end of the video.
    setHover(x);
    const double w = width();
    if (hoverX_ && w > 0)
        env_.model.seek(duration() * *hoverX_ / w);
}

void Timeline::forcedHoverChanged() {
    const auto& fraction = HoverTipDebug::shared().timelineHover();
    // The forced hover is a fraction of the width, so 0.25 on 600 pixels is x = 150; no fraction
    // ends the hover.
    setHover(fraction ? std::optional<double>(*fraction * width()) : std::nullopt);
}

void Timeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    seekTo(event->position().x());
}

void Timeline::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->position().x());
    else
        setHover(event->position().x());
}

void Timeline::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHover(std::nullopt);
}

void Timeline::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden under the pointer (the full-screen controls fading out) is
    // left: the bubble must not stay behind.
    setHover(std::nullopt);
}

void Timeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    canvas_->setGeometry(rect());
    refreshBubble();
}

void Timeline::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // As a child of the window the bubble does not move along with the timeline and has to be
    // placed again.
    refreshBubble();
}

void Timeline::refreshPreview() {
    const auto file = downloadedFile();
    const auto& storyboard = env_.model.storyboard();
    const Request request{env_.model.entryID(), file.has_value(),
                          previewKey(hoverX_, width(), duration(), file.has_value(), storyboard)};
    // Movement that leaves the key unchanged stops here, so a running load goes on and the picture
    // on screen stays.
    if (request == request_)
        return;
    request_ = request;
    // Whatever was loading is for a picture no longer wanted.
    loading_.request_stop();
    // A stop source that was asked to stop stays stopped, so the next load needs a fresh one.
    loading_ = std::stop_source();
    // With no hover, no valid key or no source the picture goes at once. Otherwise the previous
    // picture stays up until the load delivers. A local file takes precedence over the storyboard.
    if (!hoverX_ || request.key < 0 || (!file && !storyboard)) {
        setPreview(std::nullopt);
        return;
    }
    const double seconds = duration() * *hoverX_ / width();
    // Started from the event loop, never inside the event that asked.
    QTimer::singleShot(0, this,
                       [self = QPointer<Timeline>(this), request, seconds, file,
                        board = file ? std::nullopt : storyboard, stop = loading_.get_token()] {
                           if (self && !stop.stop_requested())
                               load(self, request, seconds, file, board, stop);
                       });
}

// Static, with its arguments by value, because the timeline can be destroyed while the coroutine
// is suspended. After each co_await, current() must be true before self is used again.
QCoro::Task<> Timeline::load(QPointer<Timeline> self, Request request, double seconds,
                             std::optional<QString> file, std::optional<Storyboard> storyboard,
                             std::stop_token stop) {
    const auto current = [&] {
        return self && !stop.stop_requested() && self->request_ == request;
    };
    std::optional<QImage> picture;
    if (file) {
        // A pointer that only passes through a step asks for no frame.
        Clock& clock = self->env_.clock;
        co_await clock.sleep(frameWait, stop);
        if (!current())
            co_return;
        picture = co_await self->previews_.frame(*file, seconds);
    } else if (storyboard) {
        picture = co_await self->previews_.tile(*storyboard, seconds);
    }
    // A late picture never replaces a newer one nor returns after the
    // pointer left.
    if (!current())
        co_return;
    self->setPreview(std::move(picture));
}

void Timeline::setPreview(std::optional<QImage> picture) {
    // Nothing before and nothing now needs no bubble update. Two pictures are not compared, so a
    // loaded one always refreshes the bubble.
    if (!picture && !preview_)
        return;
    preview_ = std::move(picture);
    refreshBubble();
}

void Timeline::refreshBubble() {
    if (!hoverX_) {
        if (bubble_)
            bubble_->dismiss();
        return;
    }
    // Made at the first hover and reused afterwards. It is made anew if its window was destroyed
    // and took the bubble along.
    if (!bubble_)
        bubble_ = new TimelineBubble(*this, env_.reduceMotion);
    bubble_->present(hoverText(*hoverX_), preview_, bubbleCentre(*hoverX_, width()));
}

} // namespace orvane
