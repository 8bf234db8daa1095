// The adaptive grid of search result cards on the search and channel pages:
// columns 200 to 280 pixels wide, 16 between columns and 20 between rows,
// each row as tall as its tallest card and its cards aligned to its top,
// centred with 20 around. A new list keeps the card of every result that
// stays the same, so a result's card and its state survive a new answer.
// The grid is one stop of the Tab chain, crossed with the arrow keys.
#pragma once

#include "Models/SearchResult.h"

#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <vector>

namespace orvane {

class CardFocus;

class ResultGrid : public QScrollArea {
    Q_OBJECT
public:
    // Makes the card of a result.
    using CardMaker = std::function<QWidget*(const SearchResult& result, QWidget* parent)>;

    explicit ResultGrid(CardMaker makeCard, QWidget* parent = nullptr);

    void setResults(const std::vector<SearchResult>& results);

    // The first card shown for the id; none when no result has it.
    QWidget* card(const QString& id) const;
    int cardCount() const { return static_cast<int>(cards_.size()); }
    // The ids of the cards in grid order.
    QStringList ids() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Card {
        SearchResult result;
        QWidget* widget;
    };
    void relayout();

    CardMaker makeCard_;
    QWidget* content_;
    CardFocus* focus_;
    std::vector<Card> cards_;
};

} // namespace orvane
