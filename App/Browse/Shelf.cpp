/*
 * Lays out a row of cards and keeps widgets just for the slots near the visible part. setContent
 * matches existing cards to the new entries by id, lets the others go, and leaves the missing ones
 * to followSight, which also runs on scrolling, resizing and a change of page sight. Cards come
 * into being in cardOf alone, which fills slots_ on demand. CardMotion is told the old positions
 * before a change and plays the movement after it, so the order of steps in setContent matters.
 */
#include "Browse/Shelf.h"

#include "Browse/CardFocus.h"
#include "Browse/CardMotion.h"
#include "Browse/PageSelection.h"
#include "Browse/VideoCard.h"
#include "Player/PlayerModel.h"
#include "Shell/LinkColor.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

// The distance between the left edges of neighbouring cards: 220 + 14 = 234.
constexpr int pitch = Shelf::cardWidth + Shelf::cardSpacing;

// The slots [first, last) whose cards reach into the span [from, to) of the row.
struct Slots {
    // The default, with both at 0, contains no slot.
    std::size_t first = 0;
    std::size_t last = 0;
    bool contains(std::size_t slot) const { return slot >= first && slot < last; }
};

// Turns a pixel span of the row into a range of slots, cut to the count of slots. A span that
// touches just the gap between two cards gives an empty range.
Slots slotsWithin(int from, int to, std::size_t count) {
    const auto clamp = [count](int slot) {
        // Negative slots become 0 before the cast, which would otherwise turn them into huge
        // numbers.
        return std::min(static_cast<std::size_t>(std::max(slot, 0)), count);
    };
    // Slot i covers [i * pitch, i * pitch + cardWidth).
    const int first = from < Shelf::cardWidth ? 0 : (from - Shelf::cardWidth) / pitch + 1;
    // Rounds up, so a slot counts once its left edge lies before to. For to = 234 that gives 1,
    // slot 0 alone; for 235 it gives 2. On the other side, from = 219 still includes slot 0, while
    // 220, its end, starts at slot 1.
    const int last = to <= 0 ? 0 : (to + pitch - 1) / pitch;
    return {clamp(first), std::max(clamp(first), clamp(last))};
}

} // namespace

Shelf::Shelf(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), selection_(std::make_unique<PageSelection>(true)) {
    setObjectName(QStringLiteral("shelf"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("shelfTitle"));
    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = styledFont(heading_->font(), TextStyle::title2);
    headingFont.setPixelSize(15);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("shelfCount"));
    applyTextLevel(*count_, TextLevel::secondary);
    seeAllButton_ = new QPushButton(QStringLiteral("See All"), this);
    seeAllButton_->setObjectName(QStringLiteral("seeAll"));
    seeAllButton_->setFlat(true);
    seeAllButton_->setCursor(Qt::PointingHandCursor);
    // The link colour of the palette in use, not the one of its first polish.
    applyLinkColor(*seeAllButton_);
    seeAllButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    // The page is read at the click, so new content needs no new connection.
    connect(seeAllButton_, &QPushButton::clicked, this,
            [this] { env_.model.setPage(content_.seeAll); });
    header->addWidget(heading_, 0, Qt::AlignBaseline);
    header->addWidget(count_, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(seeAllButton_, 0, Qt::AlignBaseline);
    column->addLayout(header);

    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("shelfRow"));
    scroller_->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but still holds the scroll offset, which sight and followSight read from
    // it.
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row's size is set by fitRow for the width and measure for the height; a resizable widget
    // would have it overridden by the scroll area.
    scroller_->setWidgetResizable(false);
    // Cards are placed by hand: a layout would ask every card for its size.
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    scroller_->setWidget(row_);
    scroller_->viewport()->setAutoFillBackground(false);
    scroller_->viewport()->installEventFilter(this);
    connect(scroller_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &Shelf::followSight);
    column->addWidget(scroller_);
    // reduceMotion may be an empty function, which counts as no reduction. It is asked through env
    // on each call, so a changed setting takes effect without a new shelf.
    motion_ = new CardMotion(*row_, [&env] { return env.reduceMotion && env.reduceMotion(); });
    // A card that faded out may have held the row wider than its slots, so the width is worked out
    // again.
    connect(motion_, &CardMotion::gone, this, &Shelf::fitRow);
    focus_ = new CardFocus(
        *row_, {[this](const BrowseCard& card) {
                    // A card that is on its way out has no slot any more and yields -1.
                    const auto found = std::find(slots_.begin(), slots_.end(), &card);
                    return found == slots_.end() ? -1
                                                 : static_cast<int>(found - slots_.begin());
                },
                [this](int from, int key) {
                    // One row: Up and Down are left to the page.
                    if (key == Qt::Key_Up || key == Qt::Key_Down)
                        return -1;
                    return CardFocus::gridNeighbour(from, key, static_cast<int>(slots_.size()),
                                                    static_cast<int>(slots_.size()));
                },
                [this](int slot) -> BrowseCard* {
                    // The test for a negative slot must come before the cast to an unsigned type.
                    return slot < 0 ? nullptr : reveal(static_cast<std::size_t>(slot));
                }});
    hide();
}

// Defined here because the header just declares PageSelection, and unique_ptr needs the full type
// to delete it.
Shelf::~Shelf() = default;

// Replaces the content in a fixed order: record the old places, reuse or release the cards, fit
// the row, make what is in sight, then play the motion. The visible part is taken once at the
// start, and an empty one turns the animation off, as on the first call, when the shelf is still
// hidden.
void Shelf::setContent(Content content) {
    const QRect seen = sight();
    // Only a shelf in sight plays its change.
    if (!seen.isEmpty())
        motion_->note(madeByID());
    // Must be read before content_ is replaced, since the old slots are known just from the old
    // entries.
    QHash<QString, std::size_t> wasShown;
    for (std::size_t slot = 0; slot < slots_.size() && slot < content_.first.size(); ++slot)
        wasShown.insert(content_.first[slot].id, slot);
    content_ = std::move(content);
    heading_->setText(content_.title);
    count_->setText(QString::number(content_.count));

    QHash<QString, VideoCard*> made;
    for (VideoCard* card : std::as_const(slots_))
        if (card)
            made.insert(card->entry().id, card);
    const std::size_t shown = std::min<std::size_t>(content_.first.size(), maxCards);
    slots_.assign(shown, nullptr);
    QSet<QString> nowShown;
    for (std::size_t slot = 0; slot < shown; ++slot) {
        const LibraryEntry& entry = content_.first[slot];
        nowShown.insert(entry.id);
        if (!wasShown.contains(entry.id) && !seen.isEmpty())
            arriving_.insert(entry.id);
        // take removes the reused card from made, so what remains after the loop are the cards to
        // let go. A slot without a card stays null until followSight or cardOf fills it.
        VideoCard* card = made.take(entry.id);
        if (!card)
            continue;
        card->setEntry(entry);
        card->move(motion_->place(entry.id, *card, placeOf(slot)));
        slots_[slot] = card;
    }
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        // A card whose entry left the shown ones goes out where it is seen.
        const bool left = !nowShown.contains(it.key());
        // Fading needs a card that is visible and without the keyboard focus; the others are
        // dropped at once.
        if (left && !seen.isEmpty() && it.value()->geometry().intersects(seen) &&
            !holdsFocus(*it.value()))
            motion_->depart(it.key(), *it.value());
        else
            drop(it.value());
    }

    // The width comes before followSight because it sets the scroll range: a shorter row can pull
    // the scroll offset back, and the slots in sight with it.
    fitRow();
    if (!seen.isEmpty())
        slotsBefore_ = wasShown;
    // cardOf reads arriving_ and slotsBefore_ while this runs. Both are emptied right after, so
    // cards made by a later scroll appear in place without an entrance.
    followSight();
    arriving_.clear();
    slotsBefore_.clear();
    motion_->play(madeByID(), seen);
    // Any existing card will do for measuring. If there is none and no height is known yet, the
    // card of slot 0 is made for it; otherwise the earlier height stays.
    const auto first = std::find_if(slots_.begin(), slots_.end(), [](VideoCard* c) { return c; });
    if (first != slots_.end())
        measure(**first);
    else if (cardHeight_ == 0 && shown > 0)
        measure(*cardOf(0));
    // Follows the full count, not the number of cards.
    setVisible(content_.count > 0);
}

VideoCard* Shelf::reveal(std::size_t slot) {
    if (slot >= slots_.size())
        return nullptr;
    VideoCard* card = cardOf(slot);
    // The horizontal margin of one gap keeps the card off the viewport's edge.
    scroller_->ensureWidgetVisible(card, cardSpacing, 0);
    return card;
}

void Shelf::placeTabStop() {
    const std::vector<VideoCard*> made = madeCards();
    // An empty sight, as for a hidden shelf, accepts the first card made, so the row still has a
    // stop.
    const QRect seen = sight();
    BrowseCard* first = nullptr;
    for (VideoCard* card : made)
        if (!first && (seen.isEmpty() || card->geometry().intersects(seen)))
            first = card;
    focus_->placeStop({made.begin(), made.end()}, first ? first : nullptr);
}

void Shelf::fitRow() {
    // The row keeps the width of all its cards, so that it scrolls as far
    // as they reach, whichever of them are made; and of those going out,
    // so that they fade where they stood.
    const std::size_t shown = slots_.size();
    // The last card has no gap after it: three cards need 3 * 234 - 14 = 688 pixels. Zero cards
    // are handled apart, as the formula would give -14.
    int width = shown == 0 ? 0 : static_cast<int>(shown) * pitch - cardSpacing;
    // Dropped cards remain children until the event loop deletes them. The test with leavingCard
    // keeps them from widening the row.
    for (QObject* child : row_->children())
        if (auto* card = qobject_cast<VideoCard*>(child);
            card && motion_->leavingCard(card->entry().id) == card)
            width = std::max(width, card->geometry().right() + 1);
    row_->resize(width, row_->height());
}

QHash<QString, QWidget*> Shelf::madeByID() const {
    QHash<QString, QWidget*> made;
    for (VideoCard* card : slots_)
        if (card)
            made.insert(card->entry().id, card);
    return made;
}

// The rectangle is in the row's coordinates, so it can be compared with card geometry directly.
// Callers take an empty one to mean that nothing should be animated.
QRect Shelf::sight() const {
    if (pageSight_ != PageSight::inReach || !isVisible())
        return {};
    return {scroller_->horizontalScrollBar()->value(), 0, scroller_->viewport()->width(),
            row_->height()};
}

void Shelf::setPageSight(PageSight sight) {
    if (sight == pageSight_)
        return;
    pageSight_ = sight;
    followSight();
}

void Shelf::measure(const VideoCard& card) {
    // heightForWidth is -1 for a layout whose height does not depend on width; the minimum size
    // hint then decides.
    cardHeight_ =
        std::max(card.layout()->heightForWidth(cardWidth), card.minimumSizeHint().height());
    for (VideoCard* made : std::as_const(slots_))
        if (made)
            made->setFixedHeight(cardHeight_);
    // Row and scroll area get the same height, the card's plus 8 pixels of padding, so nothing is
    // left to scroll vertically.
    row_->resize(row_->width(), cardHeight_ + 2 * rowPadding);
    scroller_->setFixedHeight(cardHeight_ + 2 * rowPadding);
}

QPoint Shelf::placeOf(std::size_t slot) const {
    return {static_cast<int>(slot) * pitch, rowPadding};
}

VideoCard* Shelf::cardOf(std::size_t slot) const {
    // A reference into the mutable slots_, so the assignments below store the card although the
    // method is const. The slot must be below slots_.size().
    VideoCard*& card = slots_[slot];
    if (card)
        return card;
    const LibraryEntry& entry = content_.first[slot];
    // Reusing the departing widget avoids two cards for one entry. The cast holds because the
    // shelf hands just VideoCards to motion_.
    if (QWidget* back = motion_->revive(entry.id)) {
        // Going out, and back before it was gone.
        card = static_cast<VideoCard*>(back);
        card->setEntry(entry);
        card->move(motion_->place(entry.id, *card, placeOf(slot)));
        return card;
    }
    card = new VideoCard(
        env_, entry, *selection_,
        [this] { return content_.ids ? content_.ids() : QStringList(); }, {}, row_);
    card->setFixedWidth(cardWidth);
    focus_->adopt(*card);
    // Before the first measurement the height is 0 and the card stays free; measure then fixes it.
    if (cardHeight_ > 0)
        card->setFixedHeight(cardHeight_);
    card->move(placeOf(slot));
    // A child added to a visible parent stays hidden until shown, hence the explicit show for a
    // card that does not arrive with motion.
    if (arriving_.contains(entry.id))
        motion_->arrive(*card);
    else
        card->show();
    // Its card was let go out of sight: it comes from its old place.
    if (const auto was = slotsBefore_.constFind(entry.id); was != slotsBefore_.cend())
        motion_->noteAt(entry.id, placeOf(*was));
    return card;
}

// With an offset of 468 and a viewport of 700, slots 2 to 4 are visible, 1 to 5 are made, and
// existing cards in 0 to 7 are kept. A nearby page wants none but keeps that range; a far one
// keeps just a card with the focus.
void Shelf::followSight() {
    const int left = scroller_->horizontalScrollBar()->value();
    const int seen = scroller_->viewport()->width();
    // Made one card ahead on each side, so that a scroll finds the next card
    // ready; kept until a viewport away, so that scrolling to and fro does
    // not make the same cards again and again.
    const Slots wanted = pageSight_ == PageSight::inReach
                             ? slotsWithin(left - pitch, left + seen + pitch, slots_.size())
                             : Slots{};
    const Slots kept = pageSight_ == PageSight::far
                           ? Slots{}
                           : slotsWithin(left - seen, left + 2 * seen, slots_.size());
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        // Tested before kept, because in a viewport narrower than one pitch the wanted span
        // reaches beyond the kept one.
        if (wanted.contains(slot)) {
            cardOf(slot);
        } else if (VideoCard* card = slots_[slot];
                   card && !kept.contains(slot) && !holdsFocus(*card)) {
            drop(card);
            slots_[slot] = nullptr;
        }
    }
    // The cards or the visible part may have changed, so the Tab stop is chosen anew each time.
    placeTabStop();
}

bool Shelf::holdsFocus(const VideoCard& card) {
    // The window's focus, which comes back to the card when the window does.
    const QWidget* focus = card.window()->focusWidget();
    // The focus may sit on a child inside the card, which counts as well.
    return focus && (focus == &card || card.isAncestorOf(focus));
}

// Does not touch slots_: a caller whose slot still points to the card must clear it.
void Shelf::drop(VideoCard* card) {
    card->hide();
    card->deleteLater();
}

std::vector<VideoCard*> Shelf::cards() const {
    std::vector<VideoCard*> cards;
    cards.reserve(slots_.size());
    // Makes up to maxCards widgets; those far from sight go again at the next followSight.
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        cards.push_back(cardOf(slot));
    return cards;
}

std::vector<VideoCard*> Shelf::madeCards() const {
    std::vector<VideoCard*> made;
    std::copy_if(slots_.begin(), slots_.end(), std::back_inserter(made),
                 [](VideoCard* card) { return card != nullptr; });
    return made;
}

bool Shelf::eventFilter(QObject* watched, QEvent* event) {
    // A wider viewport can uncover slots without any change of the scroll offset, so scrolling
    // alone would miss them.
    if (watched == scroller_->viewport() && event->type() == QEvent::Resize)
        followSight();
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane
