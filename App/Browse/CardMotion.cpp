#include "Browse/CardMotion.h"

#include "Shell/MotionPresence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// How a card comes in and goes out.
constexpr double awayScale = 0.9;

// Draws a moving card from its picture, taken with the change: a frame of
// a move then costs one picture per card, not the painting of every part
// of it. Once the card stands still it is drawn live again, through the
// same effect, so that nothing needs painting again just for that.
class MovingPicture : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // picture: the card as it is drawn now; none to draw it live.
    void setPicture(QPixmap picture) { picture_ = std::move(picture); }

protected:
    void sourceChanged(ChangeFlags flags) override {
        // The card itself changed: drawn live from now on.
        if (flags & SourceInvalidated)
            picture_ = QPixmap();
    }
    void draw(QPainter* painter) override {
        if (picture_.isNull())
            drawSource(painter);
        else
            painter->drawPixmap(sourceBoundingRect(Qt::LogicalCoordinates).topLeft(), picture_);
    }

private:
    QPixmap picture_;
};

// The card as it draws itself, over nothing: its picture goes over the
// cards and the page beneath it.
QPixmap pictureOf(QWidget& card) {
    const qreal ratio = card.devicePixelRatioF();
    QPixmap picture(card.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    card.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

QPoint scaled(QPoint distance, double left) {
    return {static_cast<int>(std::lround(distance.x() * left)),
            static_cast<int>(std::lround(distance.y() * left))};
}

} // namespace

CardMotion::CardMotion(QWidget& stage, std::function<bool()> reduceMotion)
    : QObject(&stage), stage_(stage), reduceMotion_(std::move(reduceMotion)),
      run_(new QVariantAnimation(this)) {
    run_->setStartValue(0.0);
    run_->setEndValue(1.0);
    connect(run_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { advance(value.toDouble()); });
    connect(run_, &QVariantAnimation::finished, this, [this] {
        advance(1);
        // Drawn live once the last frame, drawn from the pictures, is on
        // screen: the window's repaint is a low-priority event already
        // posted, and this comes after it.
        for (const Move& move : std::as_const(moves_))
            toGoLive_.append(move.card);
        QCoreApplication::postEvent(this, new QEvent(goLiveEvent()), Qt::LowEventPriority);
        moves_.clear();
        // Cards that moved out of the view's reach are gone now.
        for (QWidget* card : std::exchange(passing_, {}))
            card->deleteLater();
    });
}

bool CardMotion::playing() const {
    return stage_.isVisible() && stage_.window()->isVisible();
}

MotionAnimation CardMotion::animation() const {
    return Motion::animation(Motion::quick(), reduceMotion_ && reduceMotion_());
}

void CardMotion::note(const QHash<QString, QWidget*>& cards) {
    noted_.clear();
    if (!playing())
        return;
    noted_.reserve(cards.size());
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        noted_.insert(it.key(), it.value()->pos());
}

QPoint CardMotion::place(const QString& id, QWidget& card, QPoint place) {
    const auto found = moves_.find(id);
    if (found == moves_.end() || found->card != &card)
        return place;
    found->place = place;
    return place + scaled(found->distance, 1 - progress_);
}

void CardMotion::noteAt(const QString& id, QPoint drawn) {
    if (playing())
        noted_.insert(id, drawn);
}

void CardMotion::pass(const QString& id, QWidget& card, QPoint place) {
    passingSoon_.insert(id, Move{&card, place, {}, true});
}

QWidget* CardMotion::takeBack(const QString& id) {
    QWidget* card = passing_.take(id);
    if (!card)
        return nullptr;
    const auto found = moves_.find(id);
    if (found != moves_.end())
        found->passing = false;
    return card;
}

void CardMotion::play(const QHash<QString, QWidget*>& cards, const QRect& sight) {
    const QHash<QString, QPoint> noted = std::exchange(noted_, {});
    QHash<QString, Move> passingSoon = std::exchange(passingSoon_, {});
    const MotionAnimation wanted = animation();
    QHash<QString, Move> moves;
    if (playing() && wanted.duration.count() > 0) {
        for (auto it = noted.cbegin(); it != noted.cend(); ++it) {
            QWidget* card = cards.value(it.key());
            QPoint place;
            bool passing = false;
            if (card) {
                // Its place: where the view put it, less the running move's part.
                const auto running = moves_.constFind(it.key());
                place = running != moves_.cend() && running->card == card ? running->place
                                                                          : card->pos();
            } else if (const auto out = passingSoon.constFind(it.key());
                       out != passingSoon.cend() && out->card) {
                card = out->card;
                place = out->place;
                passing = true;
            } else {
                continue;
            }
            const QPoint distance = it.value() - place;
            if (distance.isNull())
                continue;
            const QRect before(it.value(), card->size());
            const QRect after(place, card->size());
            if (!before.intersects(sight) && !after.intersects(sight))
                continue;
            moves.insert(it.key(), Move{card, place, distance, passing});
        }
    }
    run_->stop();
    drawFromPictures(false);
    // Cards of the last move that do not move again stand at their place,
    // or go if they were only passing.
    for (auto it = moves_.cbegin(); it != moves_.cend(); ++it)
        if (it->card && !moves.contains(it.key()) && !it->passing)
            it->card->move(it->place);
    for (QWidget* card : std::exchange(passing_, {}))
        if (!std::any_of(moves.cbegin(), moves.cend(),
                         [card](const Move& move) { return move.card == card; }))
            card->deleteLater();
    for (auto it = passingSoon.cbegin(); it != passingSoon.cend(); ++it)
        if (it->card && !moves.contains(it.key()))
            it->card->deleteLater();
    for (auto it = moves.cbegin(); it != moves.cend(); ++it)
        if (it->passing)
            passing_.insert(it.key(), it->card);
    moves_ = std::move(moves);
    progress_ = 1;
    if (moves_.isEmpty())
        return;
    advance(0);
    drawFromPictures(true);
    run_->setDuration(static_cast<int>(wanted.duration.count()));
    run_->setEasingCurve(wanted.curve);
    run_->start();
}

void CardMotion::advance(double progress) {
    progress_ = progress;
    for (const Move& move : std::as_const(moves_))
        if (move.card)
            move.card->move(move.place + scaled(move.distance, 1 - progress));
}

void CardMotion::drawFromPictures(bool moving) {
    for (const Move& move : std::as_const(moves_)) {
        if (!move.card)
            continue;
        auto* drawn = dynamic_cast<MovingPicture*>(move.card->graphicsEffect());
        // A card that comes or goes draws through its own effect.
        if (moving && !move.card->graphicsEffect()) {
            const QPixmap picture = pictureOf(*move.card);
            drawn = new MovingPicture(move.card);
            move.card->setGraphicsEffect(drawn);
            drawn->setPicture(picture);
        } else if (moving && drawn) {
            drawn->setPicture(QPixmap());
            drawn->setPicture(pictureOf(*move.card));
        } else if (drawn) {
            drawn->setPicture(QPixmap());
        }
    }
}

int CardMotion::moving() const {
    return isMoving() ? static_cast<int>(moves_.size()) : 0;
}

bool CardMotion::isMoving() const {
    return run_->state() == QAbstractAnimation::Running;
}

QPoint CardMotion::offset(const QString& id) const {
    const auto found = moves_.constFind(id);
    if (found == moves_.cend() || !isMoving())
        return {};
    return scaled(found->distance, 1 - progress_);
}

void CardMotion::arrive(QWidget& card) {
    const bool reduce = reduceMotion_ && reduceMotion_();
    InPlacePresence::of(card).setShown(true, Motion::change({.scale = awayScale}, reduce),
                                       animation());
}

QEvent::Type CardMotion::goLiveEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CardMotion::event(QEvent* event) {
    if (event->type() != goLiveEvent())
        return QObject::event(event);
    const QList<QPointer<QWidget>> cards = std::exchange(toGoLive_, {});
    if (isMoving())
        return true;
    for (const QPointer<QWidget>& card : cards) {
        auto* drawn = card ? dynamic_cast<MovingPicture*>(card->graphicsEffect()) : nullptr;
        if (!drawn)
            continue;
        // Qt draws no effect inside another: a card with one inside it (a
        // lifted picture) goes back to plain.
        const auto inner = card->findChildren<QWidget*>();
        if (std::any_of(inner.cbegin(), inner.cend(),
                        [](const QWidget* w) { return w->graphicsEffect(); }))
            card->setGraphicsEffect(nullptr);
        else
            drawn->setPicture(QPixmap());
    }
    return true;
}

bool CardMotion::drawPlainly(QWidget& card) {
    if (dynamic_cast<MovingPicture*>(card.graphicsEffect()))
        card.setGraphicsEffect(nullptr);
    return !card.graphicsEffect();
}

void CardMotion::depart(const QString& id, QWidget& card) {
    const bool reduce = reduceMotion_ && reduceMotion_();
    drawPlainly(card);
    // It fades through an effect of its own: none may be inside it.
    for (QWidget* inner : card.findChildren<QWidget*>())
        if (inner->graphicsEffect())
            inner->setGraphicsEffect(nullptr);
    moves_.remove(id);
    // Beneath the cards that stay, and no longer taking the pointer.
    card.lower();
    card.setAttribute(Qt::WA_TransparentForMouseEvents);
    if (QWidget* old = leaving_.take(id); old && old != &card)
        old->deleteLater();
    if (card.isVisible())
        InPlacePresence::of(card).setShown(false, Motion::change({.scale = awayScale}, reduce),
                                           animation());
    // Out of sight it goes at once.
    if (!card.isVisible()) {
        card.hide();
        card.deleteLater();
        return;
    }
    leaving_.insert(id, &card);
    card.installEventFilter(this);
}

QWidget* CardMotion::revive(const QString& id) {
    QWidget* card = leaving_.take(id);
    if (!card)
        return nullptr;
    card->removeEventFilter(this);
    card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    card->raise();
    arrive(*card);
    return card;
}

bool CardMotion::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        // Gone out: deleted later, outside whatever is hiding it.
        for (auto it = leaving_.begin(); it != leaving_.end(); ++it)
            if (it.value() == watched) {
                it.value()->removeEventFilter(this);
                it.value()->deleteLater();
                leaving_.erase(it);
                emit gone();
                break;
            }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvane
