/*
 * Plays a view's coming or going, with presence running between 0 (gone) and 1 (in place).
 * PresenceTransition draws a picture of the view, and of views that go along with it, on an
 * overlay over a stage, while zero-opacity effects hide the live views that are coming in. A link
 * object on the view lets its next change find the running overlay and continue from its presence.
 * InPlacePresence is instead an effect on the live view, driven by a MotionValue; it hides the
 * view once it has gone out and removes itself at rest.
 */
#include "Shell/MotionPresence.h"

#include "Shell/MotionValue.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Ties a view to the overlay playing its change, wherever that is.
class PresenceLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The overlay belongs to the stage and may go first; a QPointer then reads as null.
    QPointer<PresenceTransition> overlay;
};

PresenceLink& linkOf(QWidget& view) {
    // Direct children only, so that the link of a view nested inside this one is not taken for its
    // own. A new link is the view's child and goes with it.
    if (auto* link = view.findChild<PresenceLink*>(QString(), Qt::FindDirectChildrenOnly))
        return *link;
    return *new PresenceLink(&view);
}

} // namespace

namespace Motion {

ViewChange change(const ViewChange& wanted, bool reduceMotion) {
    return reduceMotion ? ViewChange{} : wanted;
}

PresenceTransition* insert(QWidget& view, const ViewChange& change,
                           const MotionAnimation& animation, const PresenceScene& scene) {
    return PresenceTransition::play(view, true, change, animation, scene);
}

// Call this while the view is still visible, since play takes its picture then and returns null
// for a hidden view. Hiding the live view is left to the caller.
PresenceTransition* remove(QWidget& view, const ViewChange& change,
                           const MotionAnimation& animation, const PresenceScene& scene) {
    return PresenceTransition::play(view, false, change, animation, scene);
}

} // namespace Motion

PresenceTransition* PresenceTransition::of(const QWidget& view) {
    auto* link = view.findChild<PresenceLink*>(QString(), Qt::FindDirectChildrenOnly);
    return link ? link->overlay.data() : nullptr;
}

void PresenceTransition::forget() {
    if (view_ && linkOf(*view_).overlay == this)
        linkOf(*view_).overlay = nullptr;
    view_ = nullptr;
}

PresenceTransition* PresenceTransition::play(QWidget& view, bool inserting,
                                             const ViewChange& change,
                                             const MotionAnimation& animation,
                                             const PresenceScene& scene) {
    QWidget* parent = view.parentWidget();
    QWidget* stage = scene.stage ? scene.stage : parent;
    double presence = inserting ? 0 : 1;
    // A change in mid-course turns back from where it stands: removed at presence 0.4, the view
    // runs from 0.4 to 0 over the full duration. The running overlay must finish first, because
    // its hiders would leave the new picture empty, and would count below as effects of the view's
    // own.
    if (PresenceTransition* running = of(view)) {
        presence = running->presence_;
        // Later: its parent may be going through its children just now.
        running->finish();
        running->deleteLater();
    }
    // Hidden views, and views whose window is not on screen, change at once.
    // A window that is closing hides its views one by one: none plays then.
    if (!parent || !stage || !view.isVisible() || !view.window()->isVisible() ||
        !stage->isVisible() || animation.duration.count() <= 0)
        return nullptr;
    if (inserting) {
        // Views that draw through an effect of their own come in at once.
        if (view.graphicsEffect())
            return nullptr;
        for (QWidget* sibling : scene.together)
            if (sibling->graphicsEffect())
                return nullptr;
        // Its place is where the layouts put it, outermost first.
        QList<QLayout*> layouts;
        // Walks from the parent up to and including the stage. Each layout is prepended, so the
        // outermost comes first in the list.
        for (QWidget* w = parent; w; w = w == stage ? nullptr : w->parentWidget())
            if (w->layout())
                layouts.prepend(w->layout());
        for (QLayout* layout : layouts)
            layout->activate();
    }
    auto* overlay = new PresenceTransition(view, scene, *stage, inserting, change, presence);
    linkOf(view).overlay = overlay;
    auto* run = new QVariantAnimation(overlay);
    run->setStartValue(presence);
    run->setEndValue(inserting ? 1.0 : 0.0);
    run->setDuration(static_cast<int>(animation.duration.count()));
    run->setEasingCurve(animation.curve);
    connect(run, &QVariantAnimation::valueChanged, overlay, [overlay](const QVariant& value) {
        overlay->presence_ = value.toDouble();
        overlay->update();
    });
    // The live views come back in the same turn as the end of the run; only the deletion waits,
    // because the overlay owns the animation sending this signal.
    connect(run, &QVariantAnimation::finished, overlay, [overlay] {
        overlay->finish();
        overlay->deleteLater();
    });
    overlay->show();
    overlay->raise();
    run->start();
    return overlay;
}

PresenceTransition::PresenceTransition(QWidget& view, const PresenceScene& scene,
                                       QWidget& stage, bool inserting, const ViewChange& change,
                                       double presence)
    : QWidget(&stage), view_(&view), inserting_(inserting), change_(change), presence_(presence) {
    setObjectName(QStringLiteral("presenceTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parentWidget()->rect());
    QWidget* parent = view.parentWidget();
    QList<QWidget*> views{&view};
    QRect inParent = view.geometry();
    for (QWidget* sibling : scene.together)
        if (sibling && sibling->isVisible() && sibling->parentWidget() == parent) {
            views.append(sibling);
            inParent |= sibling->geometry();
        }
    // The stage must be the view's parent or a widget further up, as mapTo requires.
    place_ = QRect(parent->mapTo(&stage, inParent.topLeft()), inParent.size());
    // Drawn bottom to top, as they stack.
    const QObjectList& stack = parent->children();
    std::sort(views.begin(), views.end(), [&stack](QWidget* a, QWidget* b) {
        return stack.indexOf(a) < stack.indexOf(b);
    });
    const qreal ratio = view.devicePixelRatioF();
    // Sized in device pixels: a place of 100 by 60 at ratio 2 needs 200 by 120, which still draws
    // as 100 by 60.
    picture_ = QPixmap(place_.size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    for (QWidget* shown : views) {
        // The picture is taken before the hider goes on, or it would be drawn at opacity 0. With
        // the joint area at (10, 10), a sibling at (10, 50) lands at (0, 40) in the picture.
        shown->render(&picture_, shown->pos() - inParent.topLeft());
        // A scroll area's viewport paints its background itself.
        if (inserting && (shown->autoFillBackground() ||
                          shown->testAttribute(Qt::WA_OpaquePaintEvent) ||
                          qobject_cast<QAbstractScrollArea*>(shown)))
            underlay_ = stage.palette().brush(stage.backgroundRole());
        if (inserting) {
            auto* hider = new QGraphicsOpacityEffect(shown);
            hider->setOpacity(0);
            shown->setGraphicsEffect(hider);
            hiders_.append(hider);
        }
    }
}

PresenceTransition::~PresenceTransition() {
    finish();
}

// Runs when a newer change takes over, when the animation ends and again from the destructor. The
// emptied list and the cleared view_ make a repeated call harmless.
void PresenceTransition::finish() {
    // The live views are drawn again, and the view's next change starts afresh.
    for (const QPointer<QGraphicsOpacityEffect>& hider : std::exchange(hiders_, {})) {
        auto* shown = hider ? qobject_cast<QWidget*>(hider->parent()) : nullptr;
        if (shown && shown->graphicsEffect() == hider)
            shown->setGraphicsEffect(nullptr);
    }
    forget();
    hide();
}

QPointF PresenceTransition::edgeShift() const {
    if (!change_.edge)
        return {};
    // The shift puts the picture just outside the chosen edge. On a stage 400 wide, a place at x
    // 300 moves 100 to the right; one at x 20 and 100 wide moves 120 to the left.
    const QRect area = parentWidget()->rect();
    switch (*change_.edge) {
    case Qt::TopEdge:
        return {0, static_cast<double>(-(place_.y() + place_.height()))};
    case Qt::BottomEdge:
        return {0, static_cast<double>(area.height() - place_.y())};
    case Qt::LeftEdge:
        return {static_cast<double>(-(place_.x() + place_.width())), 0};
    case Qt::RightEdge:
        return {static_cast<double>(area.width() - place_.x()), 0};
    }
    return {};
}

void PresenceTransition::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (underlay_ && view_ && view_->parentWidget()) {
        // Where the live view is now: it may have grown since its picture.
        const QWidget* parent = view_->parentWidget();
        painter.fillRect(QRect(parent->mapTo(parentWidget(), view_->pos()), view_->size()),
                         *underlay_);
    }
    const double in = presence_;
    const double out = 1 - in;
    if (change_.fades)
        painter.setOpacity(std::clamp(in, 0.0, 1.0));
    // With change_.scale 0.9 this is 0.95 at presence 0.5 and 1 at presence 1. Only the opacity is
    // limited to 0 to 1, so a spring's overshoot still shows in size and position.
    const double scale = change_.scale + (1 - change_.scale) * in;
    const QPointF anchor(place_.width() * change_.anchor.x(), place_.height() * change_.anchor.y());
    // Moves the origin to the anchor, scales, and moves back, so the anchor point stays put and
    // the offset itself is not scaled.
    painter.translate(QPointF(place_.topLeft()) + (change_.offset + edgeShift()) * out + anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    painter.drawPixmap(0, 0, picture_);
}

// Fetch the effect through here for each change and do not keep the reference: it is deleted once
// the view is at rest. Making one replaces, and so deletes, another kind of effect on the view.
InPlacePresence& InPlacePresence::of(QWidget& view) {
    if (auto* own = qobject_cast<InPlacePresence*>(view.graphicsEffect()))
        return *own;
    auto* made = new InPlacePresence(view);
    view.setGraphicsEffect(made); // the view owns it
    return *made;
}

InPlacePresence::InPlacePresence(QWidget& view)
    : view_(view), shown_(!view.isHidden()) {
    presence_ = new MotionValue(view, shown_ ? 1 : 0, [this](double value) {
        // Gone out: hidden once the fade has ended (a spring's last frame
        // is its end exactly), not as it passes 0 on the way.
        if (!shown_ && value == 0 && presence_->target() == 0)
            view_.hide();
        update();
        // Comes after the hide above: without the effect the view draws at full strength, so one
        // that has gone out must be hidden by then.
        if (value == presence_->target())
            settleSoon();
    });
    presence_->setParent(this);
}

void InPlacePresence::settleSoon() {
    // At rest the view draws plainly again, and its picture (taken for a
    // transition of a view around it) shows it as it is: the effect goes,
    // on the next turn, once the animation that called here has returned.
    QMetaObject::invokeMethod(
        &view_,
        [view = &view_, effect = QPointer<InPlacePresence>(this)] {
            // Checked again when the call arrives, since a new run may have begun or the effect
            // may have been replaced by then.
            if (effect && !effect->isRunning() && view->graphicsEffect() == effect)
                view->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
}

void InPlacePresence::setShown(bool shown, const ViewChange& change,
                               const MotionAnimation& animation) {
    // A repeated request is dropped while its run lasts or when the view already agrees. If other
    // code has hidden the view since, asking to show it goes on and plays.
    if (shown == shown_ && (presence_->isRunning() || view_.isHidden() != shown))
        return;
    // Set before any value moves: the callback reads shown_, so the jump to 0 on the way in does
    // not hide the view.
    shown_ = shown;
    change_ = change;
    const bool playing = view_.parentWidget() && view_.parentWidget()->isVisible() &&
                         view_.window()->isVisible() && animation.duration.count() > 0;
    if (!playing) {
        view_.setVisible(shown);
        presence_->jumpTo(shown ? 1 : 0);
        settleSoon();
        return;
    }
    if (shown) {
        // A view still fading out is not hidden yet, so it turns back from its current presence
        // instead of starting at 0.
        if (view_.isHidden())
            presence_->jumpTo(0);
        view_.show();
    }
    presence_->animateTo(shown ? 1 : 0, animation);
    // With nothing running there is no last frame to hide the view, so it is hidden here.
    if (!shown && !presence_->isRunning())
        view_.hide();
}

double InPlacePresence::presence() const {
    return presence_->value();
}

bool InPlacePresence::isRunning() const {
    return presence_->isRunning();
}

QRectF InPlacePresence::boundingRectFor(const QRectF& rect) const {
    // Room for a spring's overshoot and for the offset.
    const double grow = std::max(rect.width(), rect.height()) * 0.15;
    const double shift = std::max(std::abs(change_.offset.x()), std::abs(change_.offset.y()));
    // For a 200 by 100 view with offset (0, 8), grow is 30 and shift 8, so each side gains 38.
    return rect.adjusted(-grow - shift, -grow - shift, grow + shift, grow + shift);
}

void InPlacePresence::draw(QPainter* painter) {
    const double in = presence_->value();
    if (in == 1 && !presence_->isRunning()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    if (picture.isNull())
        return;
    const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (change_.fades)
        painter->setOpacity(painter->opacity() * std::clamp(in, 0.0, 1.0));
    // Limited at 0 because a spring may pass below 0 on its way out, and a negative scale would
    // mirror the picture.
    const double scale = std::max(0.0, change_.scale + (1 - change_.scale) * in);
    const QPointF anchor(size.width() * change_.anchor.x(), size.height() * change_.anchor.y());
    painter->translate(QPointF(offset) + change_.offset * (1 - in) + anchor);
    painter->scale(scale, scale);
    painter->translate(-anchor);
    painter->drawPixmap(QPointF(), picture);
    painter->restore();
}

} // namespace orvane

#include "MotionPresence.moc"
