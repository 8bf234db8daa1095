/*
 * Turns pointer and geometry events of one control into a painted text bubble. An event filter
 * starts or cancels a delayed wait, the wait sets the hover flag, and each change of text, flag,
 * forced text or geometry ends in refresh(), which alone decides whether the bubble shows. The
 * bubble is created on the first showing and then reused; its parent is the control's window while
 * the tip object's parent is the control, so the two have separate lifetimes.
 */
#include "Shell/HoverTip.h"

#include "Platform/Async/Clock.h"
#include "Shell/AccessibleControls.h"
#include "Shell/HoverTipDebug.h"
#include "Shell/TextStyles.h"

#include <QCoroTask>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

namespace orvane {

// The drawn tip: text on a rounded panel with a hairline border and a soft
// shadow; it fades in and never takes pointer events.
class HoverTipBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int padX = 7;
    static constexpr int padY = 3;
    static constexpr int shadow = 4; // room for the shadow around the panel

    explicit HoverTipBubble(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("hoverTip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setFont(styledFont(font(), TextStyle::tip));
    }

    void setText(const QString& text) {
        text_ = text;
        const QFontMetrics metrics(font());
        // The widget is larger than its panel so the shadow has room: a text 60 wide and 16 high
        // gives 60 + 14 + 8 = 82 by 16 + 6 + 8 = 30.
        setFixedSize(metrics.horizontalAdvance(text_) + 2 * padX + 2 * shadow,
                     metrics.height() + 2 * padY + 2 * shadow);
        update();
    }
    const QString& text() const { return text_; }

    void fadeIn() {
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(120);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
        // Zero is set before the start so no paint can show the tip at full strength ahead of the
        // first animation step.
        opacity_ = 0;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        // The panel sits one pixel above centre, which leaves 3 px over it and 5 px under it for
        // the lowered shadow.
        const QRectF panel = QRectF(rect()).adjusted(shadow, shadow - 1, -shadow, -shadow - 1);
        for (int i = 3; i >= 1; --i) { // black at 15 % spread over 3 px, 1 px down
            QPainterPath blur;
            blur.addRoundedRect(panel.adjusted(-i, -i + 1, i, i + 1), 5 + i, 5 + i);
            // The alphas are 7, 11 and 15 of 255 for i = 3, 2 and 1. The layers overlap, so the
            // shadow darkens towards the panel.
            painter.fillPath(blur, QColor(0, 0, 0, 15 - 4 * i + 4));
        }
        QPainterPath path;
        path.addRoundedRect(panel, 5, 5);
        painter.fillPath(path, palette().color(QPalette::ToolTipBase));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.2f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawText(panel, Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
    // Starts opaque because a forced tip is shown without fadeIn().
    double opacity_ = 1;
};

namespace {

QCoro::Task<> waitThenShow(QPointer<HoverTip> tip, Clock& clock, std::stop_token stop,
                           std::function<void()> show) {
    const bool elapsed = co_await clock.sleep(HoverTip::delay, stop);
    // show captures the raw tip, so the guarded pointer must be tested before the call. The stop
    // token is read again because a stop may arrive between the end of the sleep and this line.
    if (elapsed && tip && !stop.stop_requested())
        show();
}

} // namespace

HoverTip::HoverTip(QWidget& control, Clock& clock)
    : QObject(&control), control_(control), clock_(clock) {
    control.installEventFilter(this);
    connect(&HoverTipDebug::shared(), &HoverTipDebug::forcedChanged, this, &HoverTip::refresh);
}

// The bubble belongs to the window and would outlive the tip, so it is deleted here. If the window
// has already destroyed it, the guarded pointer is null and the delete does nothing.
HoverTip::~HoverTip() {
    cancelPending();
    delete bubble_.data();
}

// A second call for the same control only replaces the text; the clock given first stays in use.
HoverTip& HoverTip::attach(QWidget& control, const QString& text, Clock& clock) {
    HoverTip* tip = of(control);
    if (tip == nullptr)
        tip = new HoverTip(control, clock);
    tip->setText(text);
    return *tip;
}

HoverTip* HoverTip::of(const QWidget& control) {
    // Only direct children count, otherwise a container would return the tip of a control nested
    // inside it.
    return control.findChild<HoverTip*>(QString(), Qt::FindDirectChildrenOnly);
}

void HoverTip::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    control_.setAccessibleDescription(text);
    nameAfterTip(control_, text);
    // The flag is cleared directly, not through setShown(), because refresh() must run even when
    // it was already false: the new text may match the forced one.
    shown_ = false;
    refresh();
}

bool HoverTip::isTipVisible() const {
    if (text_.isEmpty())
        return false;
    const auto& forced = HoverTipDebug::shared().forced();
    return shown_ || (forced && *forced == text_);
}

QWidget* HoverTip::tipWidget() const {
    return bubble_ && bubble_->isVisible() ? bubble_.data() : nullptr;
}

bool HoverTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &control_) {
        switch (event->type()) {
        case QEvent::Enter:
            entered();
            break;
        case QEvent::Leave:
            left();
            break;
        case QEvent::Hide:
            left();
            // left() refreshes only if a hover was showing the tip. A forced tip needs this call
            // to disappear with its control.
            refresh();
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            refresh();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverTip::entered() {
    cancelPending();
    std::stop_source source;
    // Copies of a stop source share one state, so a stop requested through pending_ reaches the
    // token held by the waiting coroutine.
    pending_ = source;
    waitThenShow(this, clock_, source.get_token(), [this] {
        pending_.reset();
        setShown(true);
    });
}

void HoverTip::left() {
    cancelPending();
    setShown(false);
}

void HoverTip::cancelPending() {
    if (pending_) {
        pending_->request_stop();
        pending_.reset();
    }
}

void HoverTip::setShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    refresh();
}

void HoverTip::refresh() {
    const bool visible = isTipVisible() && control_.isVisible();
    if (!visible) {
        if (bubble_)
            bubble_->hide();
        return;
    }
    QWidget* window = control_.window();
    if (!bubble_)
        bubble_ = new HoverTipBubble(window);
    else if (bubble_->parentWidget() != window)
        bubble_->setParent(window);
    // Read after any change of parent, since setParent() hides the widget, and before show(),
    // which would make it false.
    const bool appearing = !bubble_->isVisible();
    bubble_->setText(text_);
    // Placing needs the size that setText() has just fixed.
    place();
    bubble_->show();
    bubble_->raise();
    if (appearing && shown_)
        bubble_->fadeIn();
}

void HoverTip::place() {
    QWidget* window = bubble_->parentWidget();
    const QPoint topLeft = control_.mapTo(window, QPoint(0, 0));
    const int midX = topLeft.x() + control_.width() / 2;
    const bool onRightHalf = midX > window->width() / 2;
    const int margin = HoverTipBubble::shadow;
    // The margin lines up the panel, not the shadow, with the control. In a window 800 wide, a
    // control at 700 and 40 wide with a bubble of 120 gives 700 + 40 - 120 + 4 = 624, so the panel
    // ends at 740, the control's right edge.
    const int x = onRightHalf ? topLeft.x() + control_.width() - bubble_->width() + margin
                              : topLeft.x() - margin;
    const int y = topLeft.y() - gap - bubble_->height() + margin;
    bubble_->move(x, y);
}

} // namespace orvane

#include "HoverTip.moc"
