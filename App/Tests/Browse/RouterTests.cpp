// The library's page router and the Home page: which view each page gets,
// a fresh view on page changes only, Home for a vanished collection, and
// Home's shelves with their sources, cap, counts and links.
#include "Browse/EmptyLibrary.h"
#include "Browse/HomePage.h"
#include "Browse/LibraryPageView.h"
#include "Browse/Shelf.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoListPage.h"
#include "BrowseFixture.h"
#include "LabelText.h"
#include "Player/WindowState.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Kind = LibraryPage::Kind;

// Drives a real library page view inside the fixture's window and checks which page widget it
// holds after the model's page or the library changes. Tests pick a page with go(), then read the
// widget through router(), home(), heading() or emptyTitle(). The view is built on the first call
// of router(), from the model as it stands then, so go() may come before it. heading(),
// emptyTitle() and direct uses of router_ do not build it, so router() must have run first there.
class RouterTest : public BrowseFixture {
protected:
    // Later calls return the same view. The window and the view are sized and shown before
    // settling, so pages are laid out at a real size.
    LibraryPageView& router() {
        if (!router_) {
            router_ = new LibraryPageView(*browseEnv, window.get());
            window->resize(1200, 800);
            router_->setGeometry(0, 0, 1200, 800);
            window->show();
            router_->show();
            settle(0);
        }
        return *router_;
    }
    void go(const LibraryPage& page) {
        model->setPage(page);
        settle(0);
        // Qt can hold back deleteLater() until control returns to an event loop. Sending these
        // events by hand, for every receiver, makes sure a replaced page is really gone before the
        // test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asks for the current page on each call, so the text is not that of a replaced page. A
    // missing label gives an empty string, which fails the caller's comparison instead of ending
    // the run.
    QString heading() const {
        return labelText(*router_->page(), QStringLiteral("pageTitle")).value_or(QString());
    }
    QString emptyTitle() const {
        auto* label = router_->page()->findChild<QLabel*>(QStringLiteral("emptyTitle"));
        return label ? label->text() : QString();
    }
    HomePage& home() {
        auto* page = qobject_cast<HomePage*>(router().page());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Keeps the order of the shelves. isHidden() tells whether the shelf itself is hidden;
    // isVisible() would also depend on its parents being shown.
    static QStringList visibleShelves(const HomePage& page) {
        QStringList titles;
        for (const Shelf* shelf : page.shelves())
            if (!shelf->isHidden())
                titles << shelf->title();
        return titles;
    }
    static QStringList cardIDs(const Shelf& shelf) {
        QStringList ids;
        for (const VideoCard* card : shelf.cards())
            ids << card->entry().id;
        return ids;
    }

    // The view is created with the window as its parent, so the fixture does not delete it. The
    // QPointer turns null if the view goes first.
    QPointer<LibraryPageView> router_;
};

TEST_F(RouterTest, EachPageGetsItsView) {
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    struct Case {
        LibraryPage page;
        QString view;
    };
    // An empty view name marks a plain list page, which is checked by its type. The last case is a
    // random id that no collection has, so it must end at Home.
    const std::vector<Case> cases = {
        {LibraryPage::home(), QStringLiteral("homePage")},
        {LibraryPage::of(Kind::upNext), QStringLiteral("upNextPage")},
        {LibraryPage::of(Kind::offline), QStringLiteral("offlinePage")},
        {LibraryPage::of(Kind::devices), QStringLiteral("syncPage")},
        {LibraryPage::of(Kind::search), QStringLiteral("searchPage")},
        {LibraryPage::channel(QStringLiteral("UCgone")), QStringLiteral("channelPage")},
        {LibraryPage::collection(mix), QString()},
        {LibraryPage::collection(QUuid::createUuid()), QStringLiteral("homePage")},
    };
    // The loop reads router_ directly, so the view has to exist before the first case.
    router();
    for (const Case& c : cases) {
        go(c.page);
        if (c.view.isEmpty())
            EXPECT_NE(qobject_cast<VideoListPage*>(router_->page()), nullptr);
        else
            EXPECT_EQ(router_->page()->objectName(), c.view);
    }
}

TEST_F(RouterTest, ListPagesGetTheirTitlesAndEmptyTexts) {
    // The collection has no videos and nothing is stored in this test, so every page below has to
    // show its empty text.
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    struct Case {
        LibraryPage page;
        QString title;
        QString empty;
    };
    const std::vector<Case> cases = {
        {LibraryPage::of(Kind::all), QStringLiteral("All Videos"),
         QStringLiteral("Your library is empty")},
        {LibraryPage::of(Kind::continueWatching), QStringLiteral("Continue Watching"),
         QStringLiteral("Nothing in progress")},
        {LibraryPage::of(Kind::watchLater), QStringLiteral("Watch Later"),
         QStringLiteral("Nothing saved for later")},
        {LibraryPage::of(Kind::finished), QStringLiteral("Finished"),
         QStringLiteral("Nothing finished yet")},
        {LibraryPage::collection(mix), QStringLiteral("Mix"),
         QStringLiteral("This collection is empty")},
    };
    router();
    for (const Case& c : cases) {
        go(c.page);
        EXPECT_EQ(heading(), c.title);
        EXPECT_EQ(emptyTitle(), c.empty) << c.title.toStdString();
    }
}

TEST_F(RouterTest, FinishedVideoStaysOnWatchLaterPageButLeavesItsShelf) {
    // Position 600 of 600 and marked finished; the other video keeps the defaults and is not
    // finished.
    store(QStringLiteral("done"), QStringLiteral("Done"), 600, 600, true);
    store(QStringLiteral("open"), QStringLiteral("Open"));
    library->addToCollection({QStringLiteral("done"), QStringLiteral("open")},
                             Library::watchLaterID());
    go(LibraryPage::of(Kind::watchLater));
    auto* page = qobject_cast<VideoListPage*>(router().page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->model().rowCount(), 2) << "finished videos stay on the page";

    go(LibraryPage::home());
    // Shelves are indexed with the hidden ones included: 0 is Continue Watching, 1 Recently Added,
    // 2 Watch Later.
    const Shelf* shelf = home().shelves()[2];
    EXPECT_EQ(shelf->title(), QStringLiteral("Watch Later"));
    EXPECT_EQ(cardIDs(*shelf), QStringList{QStringLiteral("open")});
}

TEST_F(RouterTest, LibraryEditsKeepThePageAndAVanishedCollectionGivesHome) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {QStringLiteral("a")});
    go(LibraryPage::collection(mix));
    // A QPointer becomes null when the widget is deleted. The comparisons below therefore prove
    // that the same page lives on, even if a new widget were to get the old address.
    QPointer<QWidget> first = router().page();
    ASSERT_NE(qobject_cast<VideoListPage*>(first.data()), nullptr);

    library->rename(mix, QStringLiteral("Renamed"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    settle(0);
    EXPECT_EQ(router_->page(), first.data()) << "library edits keep the page";
    // The page was not replaced, so the new name must have reached the existing heading.
    EXPECT_EQ(heading(), QStringLiteral("Renamed"));

    go(LibraryPage::collection(mix));
    EXPECT_EQ(router_->page(), first.data()) << "setting the same page keeps it";

    // The model's page does not change here, so go() is not used and the deferred deletion is sent
    // by hand below.
    library->deleteCollection(mix);
    settle(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(router_->page()->objectName(), QStringLiteral("homePage"));
    // Only the view falls back to Home; the model still names the deleted collection.
    EXPECT_EQ(model->page(), LibraryPage::collection(mix)) << "the page is left as it was";
}

TEST_F(RouterTest, HomeShowsTheCallToActionOnlyForAnEmptyLibrary) {
    go(LibraryPage::home());
    // The reference is used again after a video is stored, which relies on library edits keeping
    // the page widget.
    HomePage& page = home();
    auto* empty = page.findChild<EmptyLibrary*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(visibleShelves(page).isEmpty());
    page.findChild<QPushButton*>(QStringLiteral("addVideos"))->click();
    EXPECT_TRUE(model->showAdd());

    // Only finished videos: no shelf, and no call to action either.
    store(QStringLiteral("done"), QStringLiteral("Done"), 600, 600, true);
    settle(0);
    EXPECT_TRUE(empty->isHidden());
    EXPECT_TRUE(visibleShelves(page).isEmpty());
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("homeTitle"))->text(), QStringLiteral("Home"));
}

TEST_F(RouterTest, HomeShelvesFollowTheLibrary) {
    store(QStringLiteral("new"), QStringLiteral("New"));
    // 200 of 600 seconds is in progress, so this video belongs to Continue Watching as well as to
    // its collection.
    store(QStringLiteral("half"), QStringLiteral("Half"), 600, 200);
    store(QStringLiteral("done"), QStringLiteral("Done"), 600, 600, true);
    const QUuid first = makeCollection(QStringLiteral("First"), {QStringLiteral("new")});
    const QUuid second = makeCollection(QStringLiteral("Second"), {QStringLiteral("half")});
    // Its only video is finished, so this collection must be missing from the visible shelves
    // below.
    makeCollection(QStringLiteral("All Done"), {QStringLiteral("done")});
    go(LibraryPage::home());
    HomePage& page = home();
    EXPECT_EQ(visibleShelves(page),
              (QStringList{QStringLiteral("Continue Watching"), QStringLiteral("First"),
                           QStringLiteral("Second")}));
    // Finds a shelf by where its link leads, hidden or not. It gives null when there is none, so
    // callers assert before they dereference.
    const auto shelfOf = [&](const LibraryPage& target) -> Shelf* {
        for (Shelf* shelf : page.shelves())
            if (shelf->seeAllPage() == target)
                return shelf;
        return nullptr;
    };
    ASSERT_NE(shelfOf(LibraryPage::collection(first)), nullptr);
    ASSERT_NE(shelfOf(LibraryPage::collection(second)), nullptr);
    EXPECT_EQ(cardIDs(*shelfOf(LibraryPage::collection(second))),
              QStringList{QStringLiteral("half")});
    // Recently Added is not among the visible shelves above, yet it keeps its place and its link
    // to All Videos.
    EXPECT_EQ(page.shelves()[1]->title(), QStringLiteral("Recently Added"));
    EXPECT_EQ(page.shelves()[1]->seeAllPage(), LibraryPage::of(Kind::all));

    // A download joins the Offline shelf without any refresh.
    markDownloaded(QStringLiteral("done"));
    settle(0);
    ASSERT_NE(shelfOf(LibraryPage::of(Kind::offline)), nullptr);
    EXPECT_FALSE(shelfOf(LibraryPage::of(Kind::offline))->isHidden());
    // The finished video is listed here, although its being finished kept it off the collection
    // shelves.
    EXPECT_EQ(cardIDs(*shelfOf(LibraryPage::of(Kind::offline))),
              QStringList{QStringLiteral("done")});
}

TEST_F(RouterTest, ShelfShowsTwentyCardsCountsAllAndSeesAll) {
    // The ids are padded to two digits, v00 to v34. Each video stands at 100 of 600 seconds, so
    // all 35 are in progress.
    for (int i = 0; i < 35; ++i)
        store(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("V%1").arg(i),
              600, 100);
    go(LibraryPage::home());
    Shelf* recent = home().shelves()[0];
    ASSERT_EQ(recent->title(), QStringLiteral("Continue Watching"));
    // The cards stop at the cap while the count label gives the full 35. The braces make a
    // temporary, so the macro does not bind a reference to the static constant itself.
    EXPECT_EQ(recent->cards().size(), std::size_t{Shelf::maxCards});
    EXPECT_EQ(recent->findChild<QLabel*>(QStringLiteral("shelfCount"))->text(),
              QStringLiteral("35"));
    EXPECT_EQ(recent->cards().front()->width(), Shelf::cardWidth);
    EXPECT_FALSE(recent->cards().front()->isSelected());

    // Clicking a card with Ctrl selects nothing on a shelf.
    VideoCard* card = recent->cards().front();
    card->click(Qt::ControlModifier);
    EXPECT_FALSE(card->isSelected());

    recent->findChild<QPushButton*>(QStringLiteral("seeAll"))->click();
    settle(0);
    EXPECT_EQ(model->page(), LibraryPage::of(Kind::continueWatching));
    // This deletes the replaced Home page with its shelves and cards, so recent and card must not
    // be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(heading(), QStringLiteral("Continue Watching"));
}

} // namespace
