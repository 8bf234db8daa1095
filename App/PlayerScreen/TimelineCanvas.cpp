/*
 * Draws the timeline's bar and marks from a list of shapes that is computed afresh at each paint
 * from the model, the library, the hover point and the bar's growth. Signals from the model and
 * the library therefore only ask for a repaint. setHoverX() sets the growth in motion, and the
 * animation feeds its values back through setGrow(), which repaints as well.
 */
#include "PlayerScreen/TimelineCanvas.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/Motion.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Tavrel/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace orvane {

QColor canvasColor(CanvasColor color, const QPalette& palette) {
    switch (color) {
    case CanvasColor::secondary:
        return secondaryColor(palette);
    case CanvasColor::primary:
        return palette.color(QPalette::WindowText);
    case CanvasColor::red:
        return QColor(255, 59, 48);
    case CanvasColor::green:
        return QColor(52, 199, 89);
    case CanvasColor::yellow:
        return QColor(255, 204, 0);
    case CanvasColor::purple:
        return QColor(175, 82, 222);
    case CanvasColor::cyan:
        return QColor(50, 173, 230);
    case CanvasColor::orange:
        return QColor(255, 149, 0);
    case CanvasColor::blue:
        return QColor(0, 122, 255);
    case CanvasColor::white:
        return QColor(Qt::white);
    }
    // Reached by a value that no case names; the result is an invalid colour.
    return {};
}

TimelineCanvas::TimelineCanvas(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("timelineCanvas"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    growAnimation_ = new QVariantAnimation(this);
    connect(growAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setGrow(value.toDouble()); });

    const PlayerModel& model = env.model;
    // All of these go to the update() without arguments, which qOverload picks out of its
    // overloads. Qt merges repaint requests, so several signals in a row cost one paint.
    for (auto signal : {&PlayerModel::positionChanged, &PlayerModel::videoChanged,
                        &PlayerModel::segmentsChanged, &PlayerModel::commentsChanged})
        connect(&model, signal, this, qOverload<>(&QWidget::update));
    connect(&env.library, &Library::entryChanged, this, [this](const QString& id) {
        // Changes to other entries are ignored here; a change of the whole list repaints
        // regardless.
        if (env_.model.entryID() == id)
            update();
    });
    connect(&env.library, &Library::entriesChanged, this, qOverload<>(&QWidget::update));
}

void TimelineCanvas::setHoverX(std::optional<double> x) {
    if (hoverX_ == x)
        return;
    hoverX_ = x;
    // While the pointer moves along the bar the target stays the same, so only the hover line
    // moves and the growth is not restarted.
    growTo(x ? TimelineGeometry::grownBy : 0);
    update();
}

void TimelineCanvas::growTo(double target) {
    // Compared with the target, not with grow_, which is still on its way during an animation.
    if (target == growTarget_)
        return;
    growTarget_ = target;
    // Stopped before the jump as well, or a running animation would go on overwriting the value
    // set below.
    growAnimation_->stop();
    if (env_.reduceMotion && env_.reduceMotion()) {
        setGrow(target);
        return;
    }
    const MotionAnimation spring = Motion::spring(0.16, 0.85);
    // Starts from the present thickness, so a pointer that leaves halfway through the growth
    // reverses it without a jump.
    growAnimation_->setStartValue(grow_);
    growAnimation_->setEndValue(target);
    growAnimation_->setEasingCurve(spring.curve);
    growAnimation_->setDuration(static_cast<int>(spring.duration.count()));
    growAnimation_->start();
}

void TimelineCanvas::setGrow(double grow) {
    if (grow_ == grow)
        return;
    grow_ = grow;
    update();
}

std::vector<CanvasShape> TimelineCanvas::layout() const {
    // Uses the animated grow_, not the target, so the shapes match the current frame of the
    // animation.
    return timelineLayout(TimelineValues::of(env_.model, env_.library), width(), hoverX_, grow_);
}

void TimelineCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const CanvasShape& shape : layout()) {
        QColor fill = canvasColor(shape.color, palette());
        // The shape's opacity multiplies what the colour already has: an alpha of 0.6 at opacity
        // 0.5 is painted at 0.3.
        fill.setAlphaF(fill.alphaF() * shape.opacity);
        painter.setBrush(fill);
        switch (shape.kind) {
        case CanvasShape::Kind::polygon:
            painter.drawPolygon(shape.points);
            break;
        case CanvasShape::Kind::roundedRect:
            // The radius stays the same however far the bar has grown.
            painter.drawRoundedRect(shape.rect, TimelineGeometry::cornerRadius,
                                    TimelineGeometry::cornerRadius);
            break;
        case CanvasShape::Kind::rect:
            painter.drawRect(shape.rect);
            break;
        case CanvasShape::Kind::ellipse:
            painter.drawEllipse(shape.rect);
            break;
        }
    }
    // The timeline it draws for has the keyboard.
    if (parentWidget() && parentWidget()->hasFocus())
        FocusRing::paint(painter, QRectF(rect()), palette(), TimelineGeometry::cornerRadius + 2);
}

} // namespace orvane
