// The keyboard's way through a grid or a row of cards. The container is one
// stop of the Tab chain: Tab lands on the card the focus last left there
// (else the first one in sight) and the next Tab leaves the container; the
// arrow keys, Home and End move the focus from card to card, making the
// target's card and scrolling it into sight when it is not made yet. So a
// page of 50,000 videos is crossed with one Tab, and the chain never holds
// more than one card of it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace orvane {

class BrowseCard;

class CardFocus : public QObject {
    Q_OBJECT
public:
    struct Layout {
        // The place (row of the model, slot of the shelf) of a card; -1
        // when it shows nothing of the container's now.
        std::function<int(const BrowseCard& card)> placeOf;
        // The place the key moves to from a place; -1 when it leads nowhere.
        std::function<int(int from, int key)> neighbour;
        // The card of a place, made and scrolled into sight.
        std::function<BrowseCard*(int place)> reveal;
    };

    // Watches the key presses that the cards inside container pass on.
    CardFocus(QWidget& container, Layout layout);

    // Takes the card out of the Tab chain and follows its focus, to give
    // the Tab stop back to it.
    void adopt(BrowseCard& card);
    // Makes one of the made cards the Tab stop: the one the focus last
    // left, when it is among them, else fallback.
    void placeStop(const std::vector<BrowseCard*>& made, BrowseCard* fallback);
    BrowseCard* stop() const { return stop_; }

    // The neighbour in a grid of columns for the arrows, Home and End.
    static int gridNeighbour(int from, int key, int columns, int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool move(BrowseCard& from, int key);

    QWidget& container_;
    Layout layout_;
    QPointer<BrowseCard> stop_;
};

} // namespace orvane
