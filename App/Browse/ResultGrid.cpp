/*
 * Shows search results as cards in a scroll area whose content is placed by hand, without a Qt
 * layout. setResults matches the new list against the old cards, makes what is lacking and drops
 * the rest; relayout then sets every card's geometry and the content's size. Resizes and layout
 * requests from the cards run relayout again. The order of cards_ is the grid order that layout,
 * ids and arrow keys share.
 */
#include "Browse/ResultGrid.h"

#include "Browse/BrowseCard.h"
#include "Browse/CardFocus.h"
#include "Browse/CardGrid.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

namespace orvane {

ResultGrid::ResultGrid(CardMaker makeCard, QWidget* parent)
    : QScrollArea(parent), makeCard_(std::move(makeCard)) {
    setObjectName(QStringLiteral("resultGrid"));
    // The cards take the focus, not the area around them.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // relayout sizes the content itself; a resizable widget would have its size set by the scroll
    // area too.
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("resultGridContent"));
    setWidget(content_);
    // The callbacks translate between cards and their places in cards_: the place of a card or -1,
    // the place an arrow key leads to with the current column count, and the card at a place,
    // scrolled into view with a row gap to spare. The last indexes without a check, so it needs a
    // place within cards_.
    focus_ = new CardFocus(
        *content_,
        {[this](const BrowseCard& card) {
             const auto found = std::find_if(cards_.begin(), cards_.end(),
                                             [&](const Card& c) { return c.widget == &card; });
             return found == cards_.end() ? -1 : static_cast<int>(found - cards_.begin());
         },
         [this](int from, int key) {
             return CardFocus::gridNeighbour(from, key, CardGrid::columnsFor(viewport()->width()).count,
                                             static_cast<int>(cards_.size()));
         },
         [this](int place) -> BrowseCard* {
             auto* card = qobject_cast<BrowseCard*>(cards_[static_cast<std::size_t>(place)].widget);
             if (card)
                 ensureWidgetVisible(card, 0, CardGrid::rowGap);
             return card;
         }});
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
}

void ResultGrid::setResults(const std::vector<SearchResult>& results) {
    std::vector<Card> old = std::move(cards_);
    cards_.clear();
    cards_.reserve(results.size());
    for (const SearchResult& result : results) {
        // An old card is reused only if its whole result is equal, not just its id. Clearing the
        // widget below marks it as taken, so two equal results in the list get two cards, and what
        // still has a widget afterwards is surplus.
        const auto kept = std::find_if(old.begin(), old.end(), [&](const Card& card) {
            return card.widget && card.result == result;
        });
        if (kept != old.end()) {
            cards_.push_back(*kept);
            kept->widget = nullptr;
            continue;
        }
        QWidget* widget = makeCard_(result, content_);
        widget->installEventFilter(this);
        if (auto* card = qobject_cast<BrowseCard*>(widget))
            focus_->adopt(*card);
        widget->show();
        cards_.push_back({result, widget});
    }
    for (const Card& card : old) {
        if (card.widget) {
            // deleteLater waits for the event loop, so the card is hidden at once; otherwise it
            // would stay drawn over the new grid until then.
            card.widget->hide();
            card.widget->deleteLater();
        }
    }
    relayout();
    std::vector<BrowseCard*> made;
    for (const Card& card : cards_)
        if (auto* browse = qobject_cast<BrowseCard*>(card.widget))
            made.push_back(browse);
    focus_->placeStop(made, made.empty() ? nullptr : made.front());
}

QWidget* ResultGrid::card(const QString& id) const {
    for (const Card& card : cards_) {
        if (card.result.id == id)
            return card.widget;
    }
    return nullptr;
}

QStringList ResultGrid::ids() const {
    QStringList out;
    for (const Card& card : cards_)
        out.append(card.result.id);
    return out;
}

// Goes row by row, each row starting below the tallest card of the one before. With 20 for both
// inset and row gap, rows 180 and 200 high start at 20 and 220 and leave y at 440; taking off the
// last gap and adding the bottom inset gives a content height of 440.
void ResultGrid::relayout() {
    const int viewportWidth = viewport()->width();
    const CardGrid::Columns columns = CardGrid::columnsFor(viewportWidth);
    int y = CardGrid::inset;
    for (std::size_t start = 0; start < cards_.size(); start += columns.count) {
        const std::size_t end = std::min(cards_.size(), start + columns.count);
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            QWidget* widget = cards_[i].widget;
            const int height = widget->hasHeightForWidth() ? widget->heightForWidth(columns.width)
                                                           : widget->sizeHint().height();
            const int x =
                columns.left + static_cast<int>(i - start) * (columns.width + CardGrid::columnGap);
            widget->setGeometry(x, y, columns.width, height);
            rowHeight = std::max(rowHeight, height);
        }
        y += rowHeight + CardGrid::rowGap;
    }
    const int contentHeight = cards_.empty() ? 0 : y - CardGrid::rowGap + CardGrid::inset;
    // At least as high as the viewport, so a short or empty grid still fills it.
    content_->resize(viewportWidth, std::max(contentHeight, viewport()->height()));
}

void ResultGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    // A card whose contents changed size (a checkmark, a new title) may
    // want another height.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == content_)
        relayout();
    // The base class must see the event as well: QScrollArea filters its content widget's events
    // to keep the scroll bars right.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvane
