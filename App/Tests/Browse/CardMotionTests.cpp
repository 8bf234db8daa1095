// The motion of the library's cards on the tests' animation clock: cards
// of the video list page's grid and of a Home shelf come in and go out with
// a fade and a scale from 0.9 and move to their new places keyed by id; the
// page's content forms cross-fade; a card lifts its picture to 1.03, brings
// its play symbol in from 0.6 and springs its ring and tint. Under Reduce
// Motion each is the fade alone; a change in the middle of another goes on
// from where that one was.
#include "AnimationClock.h"
#include "Browse/CardGrid.h"
#include "Browse/CardMotion.h"
#include "Browse/HomePage.h"
#include "Browse/PageSelection.h"
#include "Browse/Shelf.h"
#include "Browse/Thumbnail.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoTable.h"
#include "BrowseFixture.h"
#include "Player/WindowState.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"

#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QPointer>
#include <QScrollBar>
#include <functional>
#include <utility>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// How far a card is in, while it comes or goes; 1 at rest.
double presenceOf(const QWidget& card) {
    // The cast gives null both for a card without an effect and for one with an effect of another
    // kind, so either counts as at rest: 1 when visible, 0 when hidden. A 1 alone therefore
    // doesn't tell a finished animation from one that never started; the tests read values in
    // between for that.
    const auto* effect = qobject_cast<const InPlacePresence*>(card.graphicsEffect());
    return effect ? effect->presence() : (card.isVisible() ? 1 : 0);
}

// The scale a card comes in from or goes out to, not the one it is drawn at now: it reads 0.9 from
// the first moment of a scaled change. A plain fade reads 1, and so does a card with no effect.
double scaleAwayOf(const QWidget& card) {
    const auto* effect = qobject_cast<const InPlacePresence*>(card.graphicsEffect());
    return effect ? effect->change().scale : 1;
}

// Half of this is the tests' point in the middle of a spring. To reach the end they advance a
// whole second instead, since a spring can still be settling when its nominal duration is over.
const std::chrono::milliseconds quick = Motion::quick().duration;

// The darkest pixel of the bottom right of a card's picture, where its
// length mark is (the play symbol is in its middle), and how dark.
std::pair<QPoint, int> lengthMark(VideoCard& card) {
    // Grabbing renders the card with its child widgets and their effects, so the lifted picture
    // shows up as drawn. Image pixels are matched with widget coordinates one to one, which needs
    // a device pixel ratio of 1.
    const QImage drawn = card.grab().toImage();
    const QRect whole = card.thumbnail().geometry();
    // The search starts 30 px right of and below the centre to miss the play symbol, and runs 8 px
    // past the picture's corner because a lifted picture grows over its edge: a corner 120 px from
    // the centre moves out by 3.6 px. Cutting it to the image keeps the pixel reads in range.
    const QRect corner =
        drawn.rect().intersected(QRect(whole.center() + QPoint(30, 30), whole.bottomRight() + QPoint(8, 8)));
    QPoint darkest;
    // One more than white's 765, so the first pixel is taken whatever its colour. With an empty
    // corner the loops don't run and 766 comes back, which fails the callers' limit of 300.
    int least = 255 * 3 + 1;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < least) {
                least = c.red() + c.green() + c.blue();
                darkest = {x, y};
            }
        }
    return {darkest, least};
}

// Lifted by lift, the card draws its picture with its marks 3 % larger
// about its centre.
void expectLiftScalesThePicture(VideoCard& card, const std::function<void()>& lift,
                                AnimationClock& frames) {
    // The place at rest has to be measured before the lift, as the expected place is worked out
    // from it. A failed ASSERT here leaves only this helper; the calling test goes on.
    const auto [restPlace, restDark] = lengthMark(card);
    ASSERT_LT(restDark, 300) << "the length mark shows at rest";
    lift();
    frames.advance(1s);
    AnimationClock::settle();
    const auto [liftedPlace, liftedDark] = lengthMark(card);
    EXPECT_LT(liftedDark, 300) << "and lifted";
    const QPoint centre = card.thumbnail().geometry().center();
    // Offsets are taken from the picture's centre, the fixed point of the scaling: a mark 100 px
    // to the right at rest is expected at 103 px. The 2 px either way allow for whole pixels and
    // softened edges.
    EXPECT_NEAR(liftedPlace.x() - centre.x(), (restPlace.x() - centre.x()) * 1.03, 2);
    EXPECT_NEAR(liftedPlace.y() - centre.y(), (restPlace.y() - centre.y()) * 1.03, 2);
}

// Base of the fixtures below. The animation clock is a member here, so it is ready before the
// derived constructors run and they can already advance it, as the single card's fixture does.
class CardMotionTest : public BrowseFixture {
protected:
    // Replaces the callback the environment is asked through and holds the answer by value, so it
    // stays valid after this call. It can be switched before a page is opened or, as the single
    // card's test does, with the card already made.
    void reduceMotion(bool reduce) {
        browseEnv->reduceMotion = [reduce] { return reduce; };
    }
    AnimationClock frames;
};

// ---- The video list page's grid -------------------------------------------

class GridMotionTest : public CardMotionTest {
protected:
    // The index in stored is the number in the id, so stored[11] is e11. The page isn't opened
    // here, which leaves each test free to add videos or set Reduce Motion first.
    GridMotionTest() {
        // Twelve videos, the newest first: e11 in the first place.
        for (int i = 0; i < 12; ++i)
            stored.push_back(store(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("Video %1").arg(i)));
    }
    // Opens the page at a fixed size and runs out whatever opening it has started, so that a test
    // begins with the cards at rest. The window is the page's parent; a test that opens a second
    // page deletes the first one before.
    VideoListPage& openAllVideos() {
        auto source = VideoListSource::of(LibraryPage::of(LibraryPage::Kind::all), *library);
        page = new VideoListPage(*browseEnv, std::move(*source), window.get());
        page->setGeometry(0, 0, 1100, 700);
        window->resize(1100, 700);
        window->show();
        page->show();
        AnimationClock::settle();
        frames.advance(1s);
        return *page;
    }
    // Only for use while the page shows its grid: page->grid() is null in the empty state, and
    // this would dereference it.
    CardGrid& grid() const { return *page->grid(); }
    // Null for an id the grid doesn't hold. That is so for a removed video even while its card is
    // still fading out, and for a video too far from sight to have a card.
    VideoCard* card(const char* id) const { return grid().card(QString::fromLatin1(id)); }
    // Lets the library's change reach the page; the animations it starts
    // have not had a frame yet.
    static void changed() { AnimationClock::settle(); }

    // The entries as they were first stored. Tests put removed videos back from here with their
    // old dates, and read dates from here while they overwrite those in the library.
    std::vector<LibraryEntry> stored;
    QPointer<VideoListPage> page;
};

TEST_F(GridMotionTest, ACardComesInScaledAndFadedAndThoseAfterItMoveOver) {
    openAllVideos();
    // Both places are noted before the change because they are the two ends of e11's move: the new
    // video, being the newest, takes the first place and e11 goes to where e10 stood. The check on
    // x makes sure both are in one row, so later comparisons need only x.
    const QPoint first = card("e11")->pos();
    const QPoint second = card("e10")->pos();
    ASSERT_GT(second.x(), first.x());

    store(QStringLiteral("new"), QStringLiteral("A new video"));
    changed();
    VideoCard* arrived = card("new");
    ASSERT_NE(arrived, nullptr) << "the grid holds the new card at once";
    EXPECT_EQ(arrived->pos(), first) << "in its place";
    // Exactly 0, since no frame has run yet. The card exists and is placed, but is still fully
    // faded.
    EXPECT_EQ(presenceOf(*arrived), 0);
    EXPECT_EQ(scaleAwayOf(*arrived), 0.9);
    EXPECT_EQ(card("e11")->pos(), first) << "the moved card starts where it was";
    EXPECT_GT(grid().motion().moving(), 0);
    EXPECT_LE(grid().motion().moving(), grid().cardCount()) << "only cards it holds move";

    frames.advance(quick / 2);
    const double halfIn = presenceOf(*arrived);
    EXPECT_GT(halfIn, 0.5) << "a spring covers most of its way early";
    // The limit is above 1 because a spring may run a little past its end before it comes back.
    EXPECT_LT(halfIn, 1.05);
    const QPoint halfway = card("e11")->pos();
    EXPECT_GT(halfway.x(), first.x());
    EXPECT_LT(halfway.x(), second.x());

    frames.advance(1s);
    EXPECT_EQ(presenceOf(*arrived), 1);
    EXPECT_EQ(arrived->graphicsEffect(), nullptr) << "at rest it draws plainly";
    EXPECT_EQ(card("e11")->pos(), second);
    EXPECT_EQ(grid().motion().moving(), 0);
}

TEST_F(GridMotionTest, ACardGoesOutWhereItStoodAndComesBackFromWhereItWas) {
    openAllVideos();
    // Held by a guarded pointer, as the test must see both that the same card object comes back
    // and that it is deleted in the end.
    QPointer<VideoCard> leaving = card("e11");
    const QPoint first = leaving->pos();
    const QPoint second = card("e10")->pos();

    library->remove(QStringLiteral("e11"));
    changed();
    EXPECT_EQ(card("e11"), nullptr) << "the grid has let it go at once";
    // The grid's lookup and the motion's are separate: the card leaves the first at once and is
    // kept by the second until it has faded or comes back.
    ASSERT_EQ(grid().motion().leavingCard(QStringLiteral("e11")), leaving.data());
    EXPECT_EQ(leaving->pos(), first);
    EXPECT_EQ(presenceOf(*leaving), 1);
    EXPECT_EQ(scaleAwayOf(*leaving), 0.9);
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a card going out takes no clicks";
    EXPECT_EQ(card("e10")->pos(), second);

    frames.advance(48ms);
    // The change must be well under way here. With the fade or the move still at one of its ends,
    // the checks that nothing jumps would prove nothing.
    const double partOut = presenceOf(*leaving);
    ASSERT_GT(partOut, 0.05);
    ASSERT_LT(partOut, 0.95);
    const QPoint movingFrom = card("e10")->pos();
    ASSERT_NE(movingFrom, second);
    ASSERT_NE(movingFrom, first);

    // Back again before it was gone: the same card turns round.
    library->upsert(stored[11]);
    // The entry has its old date again, so e11 belongs in the first place and e10 has to turn back
    // to the second. No frame runs between the two readings, which is why the presence can be
    // compared so closely.
    changed();
    EXPECT_EQ(card("e11"), leaving.data());
    EXPECT_NEAR(presenceOf(*leaving), partOut, 1e-9) << "no jump";
    EXPECT_EQ(card("e10")->pos(), movingFrom) << "the move turns round where it is";
    EXPECT_FALSE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    frames.advance(16ms);
    // It must rise in the very first frame after the turn; a card that went on fading for one more
    // frame would fail here.
    EXPECT_GT(presenceOf(*leaving), partOut);
    frames.advance(1s);
    EXPECT_EQ(presenceOf(*leaving), 1);
    EXPECT_EQ(card("e10")->pos(), second);
    EXPECT_EQ(grid().motion().leaving(), 0);

    // Gone for good: deleted once faded.
    library->remove(QStringLiteral("e11"));
    changed();
    frames.advance(quick / 2);
    ASSERT_TRUE(leaving);
    EXPECT_LT(presenceOf(*leaving), 0.5);
    frames.advance(1s);
    // Settling comes before the check so that a deletion put off to the event loop counts too.
    AnimationClock::settle();
    EXPECT_FALSE(leaving) << "deleted once it has faded";
    EXPECT_EQ(card("e10")->pos(), first);
}

TEST_F(GridMotionTest, TurnedRoundEveryCardMovesFromItsPlaceToItsNewOne) {
    openAllVideos();
    QHash<QString, QPoint> before;
    for (const LibraryEntry& entry : stored)
        before.insert(entry.id, card(entry.id.toLatin1().constData())->pos());
    // The oldest becomes the newest and so on, in one library change.
    Library::Entries turned = library->entries();
    // Entry i gets the date of entry 11 - i: e00 that of e11, e01 that of e10. The dates are read
    // from stored and written to the copy, so the second half of the loop still finds the old
    // ones.
    for (std::size_t i = 0; i < stored.size(); ++i)
        turned[stored[i].id].added = stored[stored.size() - 1 - i].added;
    library->setEntries(std::move(turned));
    changed();
    // All twelve move because the count is even; with an odd number the middle card would keep its
    // place and the count would be one less.
    EXPECT_EQ(grid().motion().moving(), static_cast<int>(stored.size()));
    for (const LibraryEntry& entry : stored)
        EXPECT_EQ(card(entry.id.toLatin1().constData())->pos(), before.value(entry.id))
            << "each starts where it was";
    frames.advance(1s);
    const QString first = stored.front().id;
    EXPECT_EQ(card(first.toLatin1().constData())->pos(), before.value(stored.back().id))
        << "the oldest ends in the first place";
}

TEST_F(GridMotionTest, CardsMoveOutOfReachAndInFromThereAndAreDrawnLiveAfterwards) {
    for (int i = 12; i < 80; ++i)
        stored.push_back(store(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')),
                               QStringLiteral("Video %1").arg(i)));
    openAllVideos();
    QPointer<VideoCard> wasFirst = card("e79");
    const QPoint firstPlace = wasFirst->pos();
    const int held = grid().cardCount();
    // Needed for the rest of the test: if the grid held all 80 cards, none could move out of its
    // reach.
    ASSERT_LT(held, 80) << "the grid holds only the cards near sight";
    // Turned round: the newest go far below, the oldest come from there.
    Library::Entries turned = library->entries();
    for (std::size_t i = 0; i < stored.size(); ++i)
        turned[stored[i].id].added = stored[stored.size() - 1 - i].added;
    library->setEntries(std::move(turned));
    changed();
    // With the dates exchanged e79 is last of 80, so the grid no longer holds a card for it. The
    // motion keeps the card as a passing one until its way down is over.
    EXPECT_EQ(card("e79"), nullptr) << "out of the grid's reach";
    ASSERT_TRUE(wasFirst) << "but still drawn, on its way there";
    EXPECT_EQ(wasFirst->pos(), firstPlace);
    EXPECT_GT(grid().motion().passing(), 0);
    VideoCard* nowFirst = card("e00");
    ASSERT_NE(nowFirst, nullptr);
    EXPECT_GT(nowFirst->y(), grid().sight().bottom()) << "it comes from its old place below";
    EXPECT_EQ(grid().cardCount(), held);
    frames.advance(quick / 2);
    EXPECT_GT(wasFirst->y(), firstPlace.y());
    // Halfway, the two have moved in opposite directions: the old first card is below its place,
    // and the new first one has come up into sight.
    EXPECT_LT(nowFirst->y(), grid().sight().bottom());
    frames.advance(1s);
    AnimationClock::settle();
    EXPECT_FALSE(wasFirst) << "deleted once out of reach";
    EXPECT_EQ(grid().motion().passing(), 0);
    EXPECT_EQ(nowFirst->pos(), firstPlace);

    // At rest a moved card is drawn as it is now, not as it was moving.
    library->update(QStringLiteral("e00"), true,
                    [](LibraryEntry& entry) { entry.meta.title = QStringLiteral("Renamed"); });
    changed();
    // The title changes after the move, then the card is drawn twice, with whatever effect it may
    // still have and with none. Equal images mean that no picture kept from the move is shown in
    // place of the renamed card.
    const QImage drawn = nowFirst->grab().toImage();
    nowFirst->setGraphicsEffect(nullptr);
    EXPECT_EQ(drawn, nowFirst->grab().toImage());
}

TEST_F(GridMotionTest, ACardThatMovedLiftsItsPictureUnderThePointer) {
    openAllVideos();
    // The new video pushes e11 one place on, so the card being lifted is one that has just
    // finished a move.
    store(QStringLiteral("new"), QStringLiteral("A new video"));
    changed();
    frames.advance(1s);
    AnimationClock::settle();
    VideoCard& moved = *card("e11");
    expectLiftScalesThePicture(
        moved,
        [&moved] {
            QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
            // The event is sent straight to the card, so the lift doesn't depend on where the real
            // pointer is.
            QCoreApplication::sendEvent(&moved, &enter);
        },
        frames);
}

TEST_F(GridMotionTest, UnderReduceMotionCardsOnlyFadeOnTheFadesCurve) {
    reduceMotion(true);
    openAllVideos();
    QPointer<VideoCard> leaving = card("e05");
    library->remove(QStringLiteral("e05"));
    store(QStringLiteral("new"), QStringLiteral("A new video"));
    // Both changes reach the page together, so the fade in and the fade out run side by side. The
    // cards e11 to e06 move one place on, while those after e05 stay: one video more and one less
    // before them cancel out.
    changed();
    VideoCard* arrived = card("new");
    ASSERT_NE(arrived, nullptr);
    ASSERT_TRUE(leaving);
    EXPECT_EQ(scaleAwayOf(*arrived), 1) << "no scale: a fade";
    EXPECT_EQ(scaleAwayOf(*leaving), 1);
    frames.advance(90ms);
    // An ease-in-out is symmetrical, so half its time is half its way. The following 96 ms make
    // 186 in all, just past the 180 ms.
    EXPECT_NEAR(presenceOf(*arrived), 0.5, 0.05) << "halfway through the 0.18 s ease-in-out";
    EXPECT_NEAR(presenceOf(*leaving), 0.5, 0.05);
    frames.advance(96ms);
    AnimationClock::settle();
    EXPECT_EQ(presenceOf(*arrived), 1);
    EXPECT_FALSE(leaving);
    EXPECT_EQ(grid().motion().moving(), 0) << "the moves took the fade's time too";
}

TEST_F(GridMotionTest, ChangesOutOfSightOrOnAHiddenPageTakeTheirPlaceAtOnce) {
    // These ids have three digits, e012 to e299, and the constructor's twelve keep two. So e00 and
    // e01 are the oldest of the 300 and e299 is the newest.
    for (int i = 12; i < 300; ++i)
        store(QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')),
              QStringLiteral("Video %1").arg(i));
    openAllVideos();
    const int held = grid().cardCount();
    // The oldest videos are far below sight: their going changes nothing seen.
    library->remove(QStringList{QStringLiteral("e00"), QStringLiteral("e01")});
    changed();
    // Videos removed from the end leave the places before them as they were, so no card in the
    // grid has anywhere to move to.
    EXPECT_EQ(grid().motion().moving(), 0);
    EXPECT_EQ(grid().motion().leaving(), 0);
    EXPECT_EQ(grid().cardCount(), held);

    const QPoint first = card("e299")->pos();
    page->hide();
    store(QStringLiteral("new"), QStringLiteral("A new video"));
    // The change has to arrive while the page is still hidden. After the show the new card is
    // expected at rest in the first place, with no animation made up for.
    changed();
    page->show();
    AnimationClock::settle();
    EXPECT_EQ(grid().motion().moving(), 0);
    EXPECT_EQ(presenceOf(*card("new")), 1);
    EXPECT_EQ(card("new")->pos(), first);
}

TEST_F(GridMotionTest, TheContentFormsCrossFadeOnLayoutAndEmptinessChanges) {
    // The same numbers hold in both passes, as this transition is a fade with or without Reduce
    // Motion. Each pass opens its own page and must leave the library full for the next one.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        reduceMotion(reduce);
        // Set before the page is made, so that each pass begins in the grid.
        browseEnv->defaults.set(QStringLiteral("libraryLayout"), QStringLiteral("grid"));
        openAllVideos();
        page->setLayoutValue(QStringLiteral("list"));
        EXPECT_NE(page->table(), nullptr) << "the table is the page's at once";
        auto* fade = page->findChild<SnapshotTransition*>();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->kind(), Motion::Transition::fade);
        EXPECT_EQ(fade->progress(), 0);
        frames.advance(90ms);
        EXPECT_NEAR(fade->progress(), 0.5, 0.05) << "the 0.18 s ease-in-out";
        // Back to the grid half way: the next fade starts from the picture
        // as it is drawn now, and the last one is gone.
        page->setLayoutValue(QStringLiteral("grid"));
        // Settling lets the replaced fade go before the children are counted; exactly one may be
        // left, and it starts again from 0.
        AnimationClock::settle();
        const auto fades = page->findChildren<SnapshotTransition*>();
        ASSERT_EQ(fades.size(), 1);
        EXPECT_EQ(fades.front()->progress(), 0);
        frames.advance(200ms);
        EXPECT_EQ(page->findChild<SnapshotTransition*>(), nullptr);

        std::vector<QString> ids;
        for (const LibraryEntry& entry : library->all())
            ids.push_back(entry.id);
        // The ids are gathered first and removed in one call, so the page goes from full to empty
        // in a single change.
        library->remove(QStringList(ids.begin(), ids.end()));
        changed();
        EXPECT_EQ(page->grid(), nullptr) << "the empty state shows at once";
        ASSERT_NE(page->findChild<SnapshotTransition*>(), nullptr);
        frames.advance(200ms);
        EXPECT_EQ(page->findChild<SnapshotTransition*>(), nullptr);
        for (const LibraryEntry& entry : stored)
            library->upsert(entry);
        changed();
        // Coming back from the empty state is a change of form too; this second lets it run out
        // before the page is deleted.
        frames.advance(1s);
        // The window would otherwise keep the old page as a child beside the next pass's new one.
        // The guarded pointer becomes null here.
        delete page.data();
    }
}

// ---- A Home shelf ----------------------------------------------------------

class ShelfMotionTest : public CardMotionTest {
protected:
    // The shelf's order is s5 first to s0 last, so s0 has the longest way to the front.
    ShelfMotionTest() {
        // Part watched, so that Continue Watching, the first shelf, lists
        // them newest first.
        for (int i = 0; i < 6; ++i)
            stored.push_back(store(QStringLiteral("s%1").arg(i), QStringLiteral("Video %1").arg(i),
                                   600, 100));
    }
    Shelf& openHome() {
        auto* home = new HomePage(*browseEnv);
        // Wide enough for all six cards in sight.
        host(*home, {1600, 700});
        frames.advance(1s);
        // The first shelf is taken by position alone; the test that depends on which one it is
        // checks its title.
        return *home->shelves().front();
    }
    VideoCard* cardOf(const Shelf& shelf, const QString& id) const {
        for (VideoCard* card : shelf.madeCards())
            if (card->entry().id == id)
                return card;
        // Also null for a card that is on its way out: it is no longer among the shelf's made
        // cards, and only the shelf's motion can give it.
        return nullptr;
    }
    // Watched a little further, so that it is the newest of the shelf.
    void watch(const QString& id) {
        // This clock gives the watching dates and is apart from the one that runs the animations.
        // It goes forward before the date is read, so the entry's date is later than the one the
        // last call gave.
        clock.advance(10s);
        library->update(id, true, [this](LibraryEntry& entry) {
            entry.position += 10;
            entry.lastWatched = clock.now();
        });
    }
    std::vector<LibraryEntry> stored;
};

TEST_F(ShelfMotionTest, CardsComeGoAndMoveByIdOnTheRow) {
    Shelf& shelf = openHome();
    ASSERT_EQ(shelf.title(), QStringLiteral("Continue Watching"));
    ASSERT_EQ(shelf.shownCount(), 6u);
    // From one card's left edge to the next one's, so place n on the row is at n times this.
    constexpr int pitch = Shelf::cardWidth + Shelf::cardSpacing;
    QPointer<VideoCard> oldest = cardOf(shelf, QStringLiteral("s0"));
    ASSERT_TRUE(oldest);
    const QPoint oldestPlace = oldest->pos();

    // The oldest is watched again: it moves to the front, the rest move on.
    watch(QStringLiteral("s0"));
    AnimationClock::settle();
    ASSERT_EQ(cardOf(shelf, QStringLiteral("s0")), oldest.data()) << "the same card, moved";
    EXPECT_EQ(oldest->pos(), oldestPlace) << "it starts where it was";
    VideoCard* newest = cardOf(shelf, QStringLiteral("s5"));
    const QPoint newestFrom = newest->pos();
    // Halfway, s0 is somewhere between the last place and the front, while s5 has less than one
    // pitch to go and must be within it.
    frames.advance(quick / 2);
    EXPECT_LT(oldest->x(), oldestPlace.x());
    EXPECT_GT(oldest->x(), 0);
    EXPECT_GT(newest->x(), newestFrom.x());
    EXPECT_LT(newest->x(), newestFrom.x() + pitch);
    frames.advance(1s);
    EXPECT_EQ(oldest->pos(), QPoint(0, Shelf::rowPadding));
    EXPECT_EQ(newest->pos(), newestFrom + QPoint(pitch, 0));

    // Finished: it leaves the shelf, fading and shrinking where it stood.
    library->update(QStringLiteral("s0"), true, [](LibraryEntry& entry) { entry.finished = true; });
    AnimationClock::settle();
    EXPECT_EQ(cardOf(shelf, QStringLiteral("s0")), nullptr);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(shelf.motion().leavingCard(QStringLiteral("s0")), oldest.data());
    EXPECT_EQ(scaleAwayOf(*oldest), 0.9);
    frames.advance(quick / 2);
    ASSERT_TRUE(oldest);
    const double partOut = presenceOf(*oldest);
    EXPECT_GT(partOut, 0);
    EXPECT_LT(partOut, 0.5);
    // The newest stood one pitch in, behind s0, so closing the gap takes it from there to 0.
    EXPECT_LT(newest->x(), pitch) << "the next card moves into its place";
    EXPECT_GT(newest->x(), 0);
    frames.advance(1s);
    AnimationClock::settle();
    EXPECT_FALSE(oldest) << "gone once faded";
    EXPECT_EQ(newest->pos(), QPoint(0, Shelf::rowPadding));

    // A new video watched: its card comes in at the front.
    store(QStringLiteral("s9"), QStringLiteral("Video 9"), 600, 100);
    // Storing and watching both come before the shelf is settled, so the card arrives at the front
    // directly and has no move of its own.
    watch(QStringLiteral("s9"));
    AnimationClock::settle();
    VideoCard* arrived = cardOf(shelf, QStringLiteral("s9"));
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->pos(), QPoint(0, Shelf::rowPadding));
    EXPECT_EQ(presenceOf(*arrived), 0);
    EXPECT_EQ(scaleAwayOf(*arrived), 0.9);
    frames.advance(quick / 2);
    EXPECT_GT(presenceOf(*arrived), 0.5);
    frames.advance(1s);
    EXPECT_EQ(presenceOf(*arrived), 1);
    EXPECT_EQ(shelf.motion().moving(), 0);
}

TEST_F(ShelfMotionTest, UnderReduceMotionShelfCardsOnlyFade) {
    reduceMotion(true);
    Shelf& shelf = openHome();
    store(QStringLiteral("s9"), QStringLiteral("Video 9"), 600, 100);
    watch(QStringLiteral("s9"));
    AnimationClock::settle();
    VideoCard* arrived = cardOf(shelf, QStringLiteral("s9"));
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(scaleAwayOf(*arrived), 1);
    frames.advance(90ms);
    EXPECT_NEAR(presenceOf(*arrived), 0.5, 0.05);
    // 190 ms in all, past the fade's 180.
    frames.advance(100ms);
    EXPECT_EQ(presenceOf(*arrived), 1);
}

// ---- One card: its lift, play symbol and selection --------------------------

class CardSpringTest : public CardMotionTest {
protected:
    CardSpringTest() {
        store(QStringLiteral("A"), QStringLiteral("Video A"));
        // The card stands alone, without a page, and shares this fixture's selection, so a test
        // selects it by changing that object.
        card = new VideoCard(*browseEnv, *library->entry(QStringLiteral("A")), selection,
                             [] { return QStringList{QStringLiteral("A")}; });
        host(*card, {300, 260});
        // The window may have come up under the pointer: the card starts
        // with the pointer away, at rest.
        hover(false);
        frames.advance(1s);
    }
    // The card goes before the members do, so the selection it was given is still there while it
    // is deleted. The base fixture's window goes later still.
    ~CardSpringTest() override { delete card; }
    void hover(bool over) {
        if (over) {
            QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
            QCoreApplication::sendEvent(card, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(card, &leave);
        }
        // Only events are handled here and no frame runs, so right after a hover the card still
        // has the values it had before.
        AnimationClock::settle();
    }
    // How far a spring from rest has come after this time, for comparing with the card. The two
    // constants have to stay the same as those the card's own spring runs with. The time is turned
    // into seconds: 48 ms becomes 0.048.
    static double spring(std::chrono::milliseconds at) {
        return Motion::springStep(0.18, 0.85, std::chrono::duration<double>(at).count());
    }
    PageSelection selection;
    VideoCard* card = nullptr;
};

TEST_F(CardSpringTest, UnderThePointerThePictureGrowsTo103AndThePlaySymbolComesFrom06) {
    EXPECT_EQ(card->pictureScale(), 1);
    EXPECT_EQ(card->thumbnail().graphicsEffect(), nullptr) << "at rest the picture draws plainly";
    hover(true);
    EXPECT_EQ(card->pictureScale(), 1) << "nothing moves before the first frame";
    EXPECT_EQ(card->playSymbolPresence(), 0);
    EXPECT_DOUBLE_EQ(card->playSymbolScale(), 0.6);
    frames.advance(48ms);
    // All three values follow one spring. Were it halfway, the picture would be at 1.015, the
    // symbol's presence at 0.5 and its scale at 0.8.
    EXPECT_NEAR(card->pictureScale(), 1 + 0.03 * spring(48ms), 0.002);
    EXPECT_NEAR(card->playSymbolPresence(), spring(48ms), 0.05);
    EXPECT_NEAR(card->playSymbolScale(), 0.6 + 0.4 * spring(48ms), 0.02);
    EXPECT_NE(card->thumbnail().graphicsEffect(), nullptr) << "drawn scaled while lifted";

    // The pointer leaves half way: both turn round from where they are.
    const double scaleThen = card->pictureScale();
    const double symbolThen = card->playSymbolPresence();
    hover(false);
    EXPECT_EQ(card->pictureScale(), scaleThen);
    EXPECT_EQ(card->playSymbolPresence(), symbolThen);
    frames.advance(16ms);
    // A tenth of the lift is allowed above the old scale, since the picture was still growing when
    // the pointer left. The lower limit shows that it goes back gradually and doesn't drop to 1.
    EXPECT_LT(card->pictureScale(), scaleThen + 0.003);
    EXPECT_GT(card->pictureScale(), 1.0);
    hover(true);
    frames.advance(1s);
    // Compared exactly: a spring that has come to rest must stand on its end value, not just near
    // it.
    EXPECT_EQ(card->pictureScale(), VideoCard::liftedScale);
    EXPECT_EQ(card->playSymbolPresence(), 1);
    EXPECT_EQ(card->playSymbolScale(), 1);
    hover(false);
    frames.advance(1s);
    AnimationClock::settle();
    EXPECT_EQ(card->pictureScale(), 1);
    EXPECT_EQ(card->playSymbolPresence(), 0);
    EXPECT_EQ(card->thumbnail().graphicsEffect(), nullptr) << "back at rest, plain again";
}

TEST_F(CardSpringTest, TheLiftedPictureIsThePictureWithItsMarksScaled) {
    // Unlike the grid's test of this, the card here has never moved.
    expectLiftScalesThePicture(*card, [this] { hover(true); }, frames);
}

TEST_F(CardSpringTest, TheRingAndTintSpringInAndOutWithTheSelection) {
    EXPECT_EQ(card->selectedness(), 0);
    selection.set({QStringLiteral("A")});
    AnimationClock::settle();
    EXPECT_EQ(card->selectedness(), 0) << "it springs from where it was";
    frames.advance(32ms);
    // It must be strictly between 0 and 1, or the interruption below would begin at an end and
    // show nothing.
    const double early = card->selectedness();
    EXPECT_NEAR(early, spring(32ms), 0.05);
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 1);
    selection.clear();
    AnimationClock::settle();
    EXPECT_EQ(card->selectedness(), early) << "interrupted, it goes back from there";
    frames.advance(16ms);
    EXPECT_LT(card->selectedness(), early);
    frames.advance(1s);
    EXPECT_EQ(card->selectedness(), 0);
    selection.set({QStringLiteral("A")});
    frames.advance(1s);
    EXPECT_EQ(card->selectedness(), 1);
    // The card is hovered while selected, and the selection wins even after a full second.
    hover(true);
    frames.advance(1s);
    EXPECT_EQ(card->playSymbolPresence(), 0) << "a selected card shows no play symbol";
}

TEST_F(CardSpringTest, UnderReduceMotionNothingGrowsAndTheSymbolAndRingOnlyFade) {
    reduceMotion(true);
    // Reduce Motion was switched on with the card already made, so the card has to ask for it when
    // the hover begins and not only when it is built.
    hover(true);
    EXPECT_DOUBLE_EQ(card->playSymbolScale(), 1) << "no scale: a fade";
    frames.advance(90ms);
    EXPECT_EQ(card->pictureScale(), 1) << "no lift";
    EXPECT_NEAR(card->playSymbolPresence(), 0.5, 0.05) << "the 0.18 s ease-in-out";
    // Selected with the symbol's fade half done. The ring has a fade of its own that starts here:
    // 90 ms bring it to the middle and 100 more past its end.
    selection.set({QStringLiteral("A")});
    AnimationClock::settle();
    frames.advance(90ms);
    EXPECT_NEAR(card->selectedness(), 0.5, 0.05);
    frames.advance(100ms);
    EXPECT_EQ(card->selectedness(), 1);
    // The pointer is still over the card, but without a lift the picture needs no effect.
    EXPECT_EQ(card->thumbnail().graphicsEffect(), nullptr);
}

} // namespace
