// Views coming in and going out: the live view changes at once (shown,
// hidden or deleted by the caller), and its picture, drawn on an overlay in
// its parent, plays the change. Under Reduce Motion every change is a plain
// fade. A new change of the same view starts from where the last one was.
#pragma once

#include "Shell/Motion.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace orvane {

class MotionValue;
class PresenceTransition;

// How a view looks at the hidden end of its coming in or going out.
struct ViewChange {
    bool fades = true;
    double scale = 1;         // about anchor
    QPointF anchor{0.5, 0.5}; // in the view's unit coordinates
    QPointF offset{};         // in pixels
    // Moved just past this edge of its parent.
    std::optional<Qt::Edge> edge{};
};

// Where a change plays: with its view and the siblings of the same parent
// that come and go with it (drawn as part of its picture), on an overlay in
// stage (the parent when none; an ancestor for a view whose parent shrinks
// as it goes).
struct PresenceScene {
    QList<QWidget*> together{};
    QWidget* stage = nullptr;
};

namespace Motion {

// The change to play: opacity alone under Reduce Motion.
ViewChange change(const ViewChange& wanted, bool reduceMotion);
// view has just been shown: it comes in from change.
PresenceTransition* insert(QWidget& view, const ViewChange& change,
                           const MotionAnimation& animation, const PresenceScene& scene = {});
// view is about to be hidden or deleted by the caller: its picture, taken
// now, goes out to change.
// Both give the overlay playing the change, none when the change is made
// at once (a hidden view, an empty animation).
PresenceTransition* remove(QWidget& view, const ViewChange& change,
                           const MotionAnimation& animation, const PresenceScene& scene = {});

} // namespace Motion

// The overlay that plays one view's coming in or going out; it deletes
// itself when done.
class PresenceTransition : public QWidget {
    Q_OBJECT
public:
    // How far the view is in: 0 gone, 1 fully in.
    double presence() const { return presence_; }
    bool inserting() const { return inserting_; }
    const ViewChange& change() const { return change_; }
    // The one running for view, if any.
    static PresenceTransition* of(const QWidget& view);
    // Plays on unbound from its view: the view's next change starts afresh,
    // as a new view that replaces the old one does.
    void forget();

    static PresenceTransition* play(QWidget& view, bool inserting, const ViewChange& change,
                                    const MotionAnimation& animation,
                                    const PresenceScene& scene);
    ~PresenceTransition() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PresenceTransition(QWidget& view, const PresenceScene& scene, QWidget& stage, bool inserting,
                       const ViewChange& change, double presence);
    QPointF edgeShift() const;
    void finish();

    QPointer<QWidget> view_;
    // Keep the live views unseen while their picture comes in.
    QList<QPointer<QGraphicsOpacityEffect>> hiders_;
    QPixmap picture_;
    QRect place_;
    // The stage's background, drawn under the picture where a live view
    // that paints its own background is hidden (nothing else is drawn
    // there then).
    std::optional<QBrush> underlay_;
    bool inserting_;
    ViewChange change_;
    double presence_;
};

// A view that comes in and goes out where it stands, drawn through an
// effect of its own at paint time: the layout holds it in its place (and
// its neighbours in theirs) while it plays. Going out, it stays until it has
// faded and is hidden then. A new change starts from where the last one is.
// At rest the effect takes itself off the view.
class InPlacePresence : public QGraphicsEffect {
    Q_OBJECT
public:
    // The view's, made when it has none.
    static InPlacePresence& of(QWidget& view);

    // Shows or hides the view, playing the change (ViewChange's offset and
    // scale, about its anchor); hidden views and an empty animation change
    // at once.
    void setShown(bool shown, const ViewChange& change, const MotionAnimation& animation);
    // How far the view is in: 0 gone, 1 fully in (a spring passes 1).
    double presence() const;
    bool shown() const { return shown_; }
    bool isRunning() const;
    const ViewChange& change() const { return change_; }

protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;

private:
    explicit InPlacePresence(QWidget& view);
    void settleSoon();

    QWidget& view_;
    MotionValue* presence_;
    ViewChange change_;
    bool shown_ = true;
};

} // namespace orvane
