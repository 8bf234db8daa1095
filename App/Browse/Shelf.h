// One short row of the Home page: a heading with the number of all its
// entries and a "See All" link to the full page, then the first cards of
// the entries in a row that scrolls sideways. Cards on a shelf cannot be
// selected and know no collection. An empty shelf shows nothing at all.
//
// The row is as wide as all its cards side by side, but card widgets exist
// only for the part of it in sight and a little around it: more are made as
// the row scrolls or widens, and those that fall far out of sight go again
// (except one that holds the keyboard focus). The page it is on tells it how
// near it is to the page's own part in sight.
//
// In sight, a card whose entry joins the shown ones fades in from a scale of
// 0.9, one whose entry leaves them fades out to it, and the cards that stay
// move to their new places (CardMotion).
//
// The row is one stop of the Tab chain; Left, Right, Home and End move the
// focus along it (CardFocus).
#pragma once

#include "Models/LibraryEntry.h"
#include "Player/WindowState.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace orvane {

class CardFocus;
class CardMotion;
class PageSelection;
class VideoCard;
struct ViewEnvironment;

class Shelf : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCards = 20;
    static constexpr int cardWidth = 220;
    static constexpr int cardSpacing = 14;
    static constexpr int rowPadding = 4; // above and below the cards

    // What a shelf shows.
    struct Content {
        QString title;
        qsizetype count = 0;             // all the shelf's entries
        std::vector<LibraryEntry> first; // the first of them, in order; at most maxCards shown
        // All the shelf's ids in order, asked only when a card needs them.
        std::function<QStringList()> ids;
        LibraryPage seeAll = LibraryPage::home();
    };

    Shelf(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~Shelf() override;

    // Cards of entries already shown are kept and updated.
    void setContent(Content content);

    // Where the shelf is against the part of its page in sight: in reach
    // (in sight or next to it) it makes the cards its row shows; nearby it
    // makes none but keeps those it has; far it lets them go. Wherever it
    // is, a shelf that has not measured its cards yet makes one to measure.
    enum class PageSight { inReach, nearby, far };
    void setPageSight(PageSight sight);

    const QString& title() const { return content_.title; }
    const LibraryPage& seeAllPage() const { return content_.seeAll; }
    // The number of cards the shelf shows (at most maxCards).
    std::size_t shownCount() const { return slots_.size(); }
    // The card of every shown entry, in order. Those out of sight are made
    // now: a card is a cache of the view, so asking for it changes nothing
    // the user sees.
    std::vector<VideoCard*> cards() const;
    // The card widgets that exist, in order.
    std::vector<VideoCard*> madeCards() const;
    // How the cards come, go and move.
    const CardMotion& motion() const { return *motion_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the cards near the part of the row in sight and drops those far
    // from it.
    void followSight();
    // The slot's card, made when it is not yet.
    VideoCard* cardOf(std::size_t slot) const;
    // Where the card of a slot sits in the row.
    QPoint placeOf(std::size_t slot) const;
    // Lets a card go: hidden now, deleted later by the event loop rather
    // than under a handler of its own (it may be the one whose menu or drag
    // is running).
    static void drop(VideoCard* card);
    static bool holdsFocus(const VideoCard& card);
    // Every card has the same shape (a 16:9 picture, two title lines, one
    // subtitle line): one tells the height of all, and of the row.
    void measure(const VideoCard& card);
    // The made cards by id.
    QHash<QString, QWidget*> madeByID() const;
    // The part of the row in sight, when the shelf is in the page's sight.
    QRect sight() const;
    // The row as wide as its cards, and as the cards still going out reach.
    void fitRow();
    // The slot's card, made and scrolled into sight.
    VideoCard* reveal(std::size_t slot);
    // The Tab stop: the card the focus left last, else the first in sight.
    void placeTabStop();

    const ViewEnvironment& env_;
    std::unique_ptr<PageSelection> selection_;
    Content content_;
    QLabel* heading_;
    QLabel* count_;
    QPushButton* seeAllButton_;
    QScrollArea* scroller_;
    QWidget* row_;
    // One place per shown entry; null while its card is not made.
    mutable std::vector<VideoCard*> slots_;
    CardMotion* motion_;
    CardFocus* focus_;
    // While new content is laid out: the ids it brings into the shown cards.
    QSet<QString> arriving_;
    // And the slots the shown ids had before it.
    QHash<QString, std::size_t> slotsBefore_;
    int cardHeight_ = 0;
    PageSight pageSight_ = PageSight::inReach;
};

} // namespace orvane
