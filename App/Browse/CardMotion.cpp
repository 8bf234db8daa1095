#include "Browse/CardMotion.h"

#include "Shell/MotionPresence.h"

#include <QEvent>
#include <QVariantAnimation>
#include <cmath>

namespace orvane {

namespace {

// How a card comes in and goes out.
constexpr double awayScale = 0.9;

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
        moves_.clear();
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

void CardMotion::play(const QHash<QString, QWidget*>& cards, const QRect& sight) {
    const QHash<QString, QPoint> noted = std::exchange(noted_, {});
    const MotionAnimation wanted = animation();
    QHash<QString, Move> moves;
    if (playing() && wanted.duration.count() > 0) {
        for (auto it = noted.cbegin(); it != noted.cend(); ++it) {
            QWidget* card = cards.value(it.key());
            if (!card)
                continue;
            // Its place: where the view put it, less the running move's part.
            const QPoint drawn = card->pos();
            const auto running = moves_.constFind(it.key());
            const QPoint place = running != moves_.cend() && running->card == card
                                     ? running->place
                                     : drawn;
            const QPoint distance = it.value() - place;
            if (distance.isNull())
                continue;
            const QRect before(it.value(), card->size());
            const QRect after(place, card->size());
            if (!before.intersects(sight) && !after.intersects(sight))
                continue;
            moves.insert(it.key(), Move{card, place, distance});
        }
    }
    run_->stop();
    // Cards of the last move that do not move again stand at their place.
    for (auto it = moves_.cbegin(); it != moves_.cend(); ++it)
        if (it->card && !moves.contains(it.key()))
            it->card->move(it->place);
    moves_ = std::move(moves);
    progress_ = 1;
    if (moves_.isEmpty())
        return;
    advance(0);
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

void CardMotion::depart(const QString& id, QWidget& card) {
    const bool reduce = reduceMotion_ && reduceMotion_();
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
