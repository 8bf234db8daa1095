#include "Browse/CardFocus.h"

#include "Browse/BrowseCard.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace orvane {

CardFocus::CardFocus(QWidget& container, Layout layout)
    : QObject(&container), container_(container), layout_(std::move(layout)) {
    container_.installEventFilter(this);
}

void CardFocus::adopt(BrowseCard& card) {
    // A new card is no Tab stop until placeStop() makes it one.
    card.setFocusPolicy(Qt::NoFocus);
    connect(&card, &BrowseCard::focused, this, [this, card = QPointer<BrowseCard>(&card)] {
        if (!card)
            return;
        if (stop_ && stop_ != card)
            stop_->setFocusPolicy(Qt::NoFocus);
        stop_ = card;
        card->setFocusPolicy(Qt::TabFocus);
    });
}

void CardFocus::placeStop(const std::vector<BrowseCard*>& made, BrowseCard* fallback) {
    BrowseCard* target =
        stop_ && std::find(made.begin(), made.end(), stop_.data()) != made.end() ? stop_.data()
                                                                                   : fallback;
    for (BrowseCard* card : made)
        card->setFocusPolicy(card == target ? Qt::TabFocus : Qt::NoFocus);
    // A card that keeps the focus stays the stop, wherever it went.
    if (stop_ && stop_->hasFocus())
        return;
    stop_ = target;
}

int CardFocus::gridNeighbour(int from, int key, int columns, int count) {
    if (from < 0 || from >= count || columns < 1)
        return -1;
    int to = -1;
    switch (key) {
    case Qt::Key_Left:
        to = from - 1;
        break;
    case Qt::Key_Right:
        to = from + 1;
        break;
    case Qt::Key_Up:
        to = from - columns;
        break;
    case Qt::Key_Down:
        // From the last full row down to a shorter last row: its last card.
        to = from + columns < count ? from + columns
                                    : (from / columns < (count - 1) / columns ? count - 1 : -1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        return -1;
    }
    return to >= 0 && to < count && to != from ? to : -1;
}

bool CardFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &container_ || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    auto* card = qobject_cast<BrowseCard*>(QApplication::focusWidget());
    if (!card || !container_.isAncestorOf(card))
        return false;
    return move(*card, key->key());
}

bool CardFocus::move(BrowseCard& from, int key) {
    const int place = layout_.placeOf(from);
    if (place < 0)
        return false;
    const int to = layout_.neighbour(place, key);
    if (to < 0)
        // At the edge the key is spent: it must not scroll the page away
        // from the focused card.
        return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home ||
               key == Qt::Key_End;
    BrowseCard* card = layout_.reveal(to);
    if (!card)
        return false;
    card->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace orvane
