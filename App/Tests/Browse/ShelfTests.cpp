// A Home shelf of many videos in a real window: it makes card widgets only
// near the part of its row in sight, whatever brings a card into sight makes
// it there and it acts, the row scrolls as far as all its cards reach, and
// the card with the keyboard focus stays while it is out of sight. Shelves
// far down the page make their cards only as it scrolls to them.
#include "Browse/HomePage.h"
#include "Browse/Shelf.h"
#include "Browse/VideoCard.h"
#include "BrowseFixture.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr int pitch = Shelf::cardWidth + Shelf::cardSpacing;
constexpr int videos = 35;

class ShelfTest : public BrowseFixture {
protected:
    ShelfTest() {
        for (int i = 0; i < videos; ++i)
            store(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Video %1").arg(i), 600, 100);
    }

    // A fresh Home page in a fresh window of that width; its first shelf is
    // Continue Watching with every video.
    Shelf& openHome(int width) {
        window = std::make_unique<QWidget>();
        auto* page = new HomePage(*browseEnv);
        host(*page, {width, 700});
        Shelf* shelf = page->shelves().front();
        EXPECT_EQ(shelf->title(), QStringLiteral("Continue Watching"));
        return *shelf;
    }
    static QScrollArea& row(const Shelf& shelf) {
        return *shelf.findChild<QScrollArea*>(QStringLiteral("shelfRow"));
    }
    // The ids the shelf shows, in order.
    QStringList shownIDs() const {
        QStringList ids;
        for (const LibraryEntry& entry : library->continueWatching())
            ids.append(entry.id);
        return ids.mid(0, Shelf::maxCards);
    }
    static int slotOf(const VideoCard& card) { return card.x() / pitch; }

    // No more cards than reach into three widths of the row's viewport (the
    // part in sight and one on either side), far fewer than the shelf shows.
    static void expectFewCards(const Shelf& shelf) {
        const int seen = row(shelf).viewport()->width();
        EXPECT_LE(shelf.madeCards().size(), static_cast<std::size_t>(3 * seen / pitch + 2));
        EXPECT_LT(shelf.madeCards().size(), shelf.shownCount() / 2);
    }

    // Every made card is at its own place and not far from the row's part in
    // sight, and every place in sight has its card.
    void expectCardsNearSight(const Shelf& shelf) {
        const QScrollArea& area = row(shelf);
        const int left = area.horizontalScrollBar()->value();
        const int seen = area.viewport()->width();
        const QStringList ids = shownIDs();
        QSet<int> made;
        for (const VideoCard* card : shelf.madeCards()) {
            const int slot = slotOf(*card);
            made.insert(slot);
            EXPECT_EQ(card->pos(), QPoint(slot * pitch, Shelf::rowPadding));
            EXPECT_EQ(card->entry().id, ids.value(slot));
            EXPECT_GT(card->geometry().right(), left - seen) << "slot " << slot;
            EXPECT_LT(card->x(), left + 2 * seen) << "slot " << slot;
        }
        for (int slot = 0; slot < ids.size(); ++slot) {
            if (slot * pitch < left + seen && slot * pitch + Shelf::cardWidth > left) {
                EXPECT_TRUE(made.contains(slot)) << "slot " << slot << " is in sight";
            }
        }
    }
};

TEST_F(ShelfTest, ACardBroughtIntoSightIsMadeThereAndActs) {
    const auto keys = [](Shelf& shelf) {
        QScrollArea& area = row(shelf);
        for (int press = 0; press < 2000 && area.horizontalScrollBar()->value() <
                                                area.horizontalScrollBar()->maximum();
             ++press)
            QTest::keyClick(&area, Qt::Key_Right);
    };
    const auto wheel = [](Shelf& shelf) {
        QScrollArea& area = row(shelf);
        const QPointF at(20, 20);
        for (int turn = 0; turn < 200 && area.horizontalScrollBar()->value() <
                                             area.horizontalScrollBar()->maximum();
             ++turn) {
            QWheelEvent event(at, area.viewport()->mapToGlobal(at), {}, {-120, 0}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(area.viewport(), &event);
        }
    };
    const auto jump = [](Shelf& shelf) {
        QScrollBar& bar = *row(shelf).horizontalScrollBar();
        bar.setValue(bar.maximum());
    };
    const auto widen = [this](Shelf&) {
        window->resize(Shelf::maxCards * pitch + 500, 700);
    };
    struct Case {
        const char* name;
        std::function<void(Shelf&)> bringLastIntoSight;
        bool allInSight;
    };
    const std::vector<Case> cases = {
        {"arrow keys", keys, false},
        {"a sideways wheel", wheel, false},
        {"a jump of the scroll bar", jump, false},
        {"a window wide enough for all", widen, true},
    };
    const int rowWidth = Shelf::maxCards * pitch - Shelf::cardSpacing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another video plays, so that the click below has something to change.
        loadVideo(QStringLiteral("other%1").arg(&c - cases.data()), QStringLiteral("Another"));
        Shelf& shelf = openHome(800);
        QScrollArea& area = row(shelf);
        const int height = area.height();
        EXPECT_EQ(shelf.shownCount(), std::size_t{Shelf::maxCards});
        expectFewCards(shelf);
        EXPECT_EQ(area.widget()->width(), rowWidth) << "the row is as wide as all its cards";
        EXPECT_EQ(area.horizontalScrollBar()->maximum(), rowWidth - area.viewport()->width());
        expectCardsNearSight(shelf);

        c.bringLastIntoSight(shelf);
        settle(0);
        expectCardsNearSight(shelf);
        EXPECT_EQ(area.height(), height) << "the shelf keeps its height";
        if (!c.allInSight)
            expectFewCards(shelf);
        const std::vector<VideoCard*> made = shelf.madeCards();
        ASSERT_FALSE(made.empty());
        VideoCard& last = *made.back();
        ASSERT_EQ(slotOf(last), Shelf::maxCards - 1);
        EXPECT_TRUE(last.isVisible());
        EXPECT_TRUE(
            area.viewport()->rect().contains(last.mapTo(area.viewport(), last.rect().center())));

        const QString lastID = last.entry().id;
        ASSERT_NE(model->entryID(), lastID);
        QTest::mouseClick(&last, Qt::LeftButton, Qt::NoModifier, {40, 40});
        EXPECT_TRUE(waitUntil([&] { return model->entryID() == lastID; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ShelfTest, TheFocusedCardStaysOutOfSightAndChangesKeepMadeCards) {
    Shelf& shelf = openHome(800);
    QScrollBar& bar = *row(shelf).horizontalScrollBar();
    QPointer<VideoCard> first = shelf.madeCards().front();
    QPointer<VideoCard> second = shelf.madeCards()[1];
    ASSERT_EQ(slotOf(*first), 0);
    first->setFocus();

    bar.setValue(bar.maximum());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.isNull()) << "the card with the focus stays";
    EXPECT_TRUE(second.isNull()) << "a card far out of sight goes";
    expectFewCards(shelf);

    // A change of the library updates the cards that are made, in place.
    const QString lastID = shownIDs().back();
    QPointer<VideoCard> last = shelf.madeCards().back();
    library->update(lastID, true,
                    [](LibraryEntry& e) { e.meta.title = QStringLiteral("Renamed"); });
    settle(0);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last->entry().meta.title, QStringLiteral("Renamed"));
    EXPECT_EQ(shelf.madeCards().back(), last.data());

    // Asking for every card makes the missing ones, each in its place.
    const std::vector<VideoCard*> all = shelf.cards();
    ASSERT_EQ(all.size(), std::size_t{Shelf::maxCards});
    QStringList ids;
    for (std::size_t slot = 0; slot < all.size(); ++slot) {
        EXPECT_EQ(slotOf(*all[slot]), static_cast<int>(slot));
        ids.append(all[slot]->entry().id);
    }
    EXPECT_EQ(ids, shownIDs());

    first->clearFocus();
    bar.setValue(bar.maximum() / 2);
    bar.setValue(bar.maximum());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "without the focus it goes like the others";
    expectCardsNearSight(shelf);
}

TEST_F(ShelfTest, ShelvesDownThePageMakeTheirCardsOnlyAsItScrollsToThem) {
    QStringList ids;
    for (int i = 0; i < videos; ++i)
        ids.append(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int k = 0; k < 8; ++k)
        makeCollection(QStringLiteral("Collection %1").arg(k), ids);
    auto* page = new HomePage(*browseEnv);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window->resize(800, 700);
    window->show();
    // What the first frame shows: nothing has run since the window showed.
    const std::vector<Shelf*>& shelves = page->shelves();
    ASSERT_EQ(shelves.size(), std::size_t{12});
    expectCardsNearSight(*shelves.front());
    ASSERT_GE(shelves.front()->madeCards().size(), std::size_t{2});
    const int cardHeight = shelves.front()->madeCards().front()->height();
    Shelf& last = *shelves[10];
    ASSERT_EQ(last.title(), QStringLiteral("Collection 7"));
    EXPECT_LE(last.madeCards().size(), std::size_t{1}) << "only the card that measures";

    auto* home = page->findChild<QScrollArea*>(QStringLiteral("homeScroller"));
    home->verticalScrollBar()->setValue(home->verticalScrollBar()->maximum());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GE(last.madeCards().size(), std::size_t{2});
    for (const VideoCard* card : last.madeCards())
        EXPECT_EQ(card->height(), cardHeight);
    EXPECT_TRUE(shelves.front()->madeCards().empty()) << "the first shelf is far away now";
    EXPECT_EQ(shelves.front()->shownCount(), std::size_t{Shelf::maxCards});
}

} // namespace
