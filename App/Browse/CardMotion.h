// The motion of cards a view places by hand, keyed by the ids they show:
// a card that comes in fades in from a scale of 0.9 about its centre, one
// that goes out fades out to it where it stood and is deleted once gone,
// and a card that stays but changes place moves there from where it was
// drawn, on the quick spring. Under Reduce Motion cards come and go with
// the fade alone and move on the fade's curve. Only the cards the view
// holds (those near sight) take part, and only those in sight animate, so
// a change costs the same in a list of ten as in one of ten thousand. The
// view's model has changed when any of it starts; only the drawing lags.
#pragma once

#include "Shell/Motion.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace orvane {

class CardMotion : public QObject {
    Q_OBJECT
public:
    // stage: the widget the cards are children of and placed in.
    CardMotion(QWidget& stage, std::function<bool()> reduceMotion);

    // Before a change: notes where each card the view holds is drawn.
    void note(const QHash<QString, QWidget*>& cards);
    // A card made for the change whose entry was drawn elsewhere before
    // (out of the view's reach): it comes from there.
    void noteAt(const QString& id, QPoint drawn);
    // A card the view no longer holds because its entry moved out of reach:
    // it moves to place and is deleted there, or at once if it does not
    // move in sight.
    void pass(const QString& id, QWidget& card, QPoint place);
    // A card on its way out of reach that the view holds again.
    QWidget* takeBack(const QString& id);
    // Where a card the view lays out at place is drawn now: there, or on
    // the way from where it was while it moves.
    QPoint place(const QString& id, QWidget& card, QPoint place);
    // After the change was laid out: each card noted that is still held and
    // has a new place moves there, if it was or is within sight (in the
    // stage's coordinates).
    void play(const QHash<QString, QWidget*>& cards, const QRect& sight);

    // A card just made for an entry that came in, hidden and in its place:
    // it comes in.
    void arrive(QWidget& card);
    // A card whose entry went: it goes out where it is, then is deleted.
    void depart(const QString& id, QWidget& card);
    // The card of an id that is going out, taken back: it comes in again
    // from where it was; none when the id has no card going out.
    QWidget* revive(const QString& id);
    // Cards going out, still drawn.
    int leaving() const { return static_cast<int>(leaving_.size()); }
    QWidget* leavingCard(const QString& id) const { return leaving_.value(id); }
    // Lets a card be drawn plainly again if only its moving picture
    // stood in the way (Qt draws no effect inside another): true when it
    // now draws without an effect of its own.
    static bool drawPlainly(QWidget& card);
    // Cards moving to their place.
    int moving() const;
    // Cards moving out of the view's reach, deleted when there.
    int passing() const { return static_cast<int>(passing_.size()); }
    bool isMoving() const;
    // Where the card of id is drawn against its place, while it moves.
    QPoint offset(const QString& id) const;

signals:
    // A card that went out is gone.
    void gone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Move {
        QPointer<QWidget> card;
        QPoint place;
        QPoint distance; // from the place at the start
        bool passing = false; // deleted at the end
    };
    bool playing() const;
    static QEvent::Type goLiveEvent();
    MotionAnimation animation() const;
    void advance(double progress);
    // While they move, cards draw from a picture of themselves.
    void drawFromPictures(bool moving);

    QWidget& stage_;
    std::function<bool()> reduceMotion_;
    QVariantAnimation* run_;
    double progress_ = 1;
    QHash<QString, QPoint> noted_;
    QHash<QString, Move> moves_;
    QHash<QString, QWidget*> leaving_;
    QHash<QString, Move> passingSoon_;  // given by pass(), moved by play()
    QHash<QString, QWidget*> passing_;  // moving out of reach
    QList<QPointer<QWidget>> toGoLive_; // moved, drawn live after their last frame
};

} // namespace orvane
