// Takes pictures of the real window's library side for a person to look
// at: All Videos as a grid and as a table, each with a selection and every
// badge state, an open video menu, and Home's shelves before and after one
// scrolls sideways. Run under Xvfb; writes PNG files into the folder given
// (default /tmp).
#include "AnimationClock.h"
#include "Browse/BrowseViews.h"
#include "Browse/CardGrid.h"
#include "Browse/PageSelection.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoMenu.h"
#include "BrowseFixture.h"
#include "LibraryWindowShot.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Player/WindowState.h"
#include "Screenshots.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/TitlebarRow.h"

#include <QEnterEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;
using Screenshots::save;

namespace {

// Gives the cases a suite name of their own and access to the fixture's protected members.
class BrowseScreenshots : public BrowseFixture {};

// One window is taken through many states in turn, so each picture builds on the steps before it:
// the grid, the badge's motion, the menu, the table, then other pages. Moving or dropping a step
// changes the pictures after it.
TEST_F(BrowseScreenshots, LibrarySide) {
    // A fixed theme, so the symbols do not depend on the desktop the case runs on.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("video-%1").arg(i);
        // Durations run from 300 to 300 + 7 * 611 = 4577 seconds. The third video stands at 900 of
        // 1522 seconds, about 59 percent, and the sixth is finished.
        store(id, QString::fromUtf8(titles[i]), 300 + i * 611, i == 2 ? 900 : (i == 5 ? 4000 : 0),
              i == 5);
    }
    markDownloaded(QStringLiteral("video-0"), 1'234'000'000);
    // These jobs are not finished in this case, so one that starts waits at its gate until the
    // fixture is torn down.
    downloads->request(QStringLiteral("video-3"));
    downloads->request(QStringLiteral("video-4"));
    settleDownloads();
    // The scripted job reports a fraction of 0, so a partial download is put in by hand, after
    // settling so that the job does not overwrite it.
    downloads->setActive(QStringLiteral("video-3"), Downloads::Active{0.42, {}, nullptr, {}, nullptr});
    library->addToCollection({QStringLiteral("video-1"), QStringLiteral("video-3")},
                             Library::watchLaterID());
    loadVideo(QStringLiteral("video-6"), QString::fromUtf8(titles[6]));
    library->update(QStringLiteral("video-6"), true, [](LibraryEntry& e) { e.position = 1200; });
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));

    // Comes before the window is made, because the window gets its views from the environment's
    // factories.
    BrowseViews::install(*browseEnv);
    const auto window = orvane::testing::showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    settle(400);
    auto* page = main.findChild<VideoListPage*>();
    ASSERT_NE(page, nullptr);
    page->setLayoutValue(QStringLiteral("grid"));
    // One video that is on Watch Later and one that was requested for download, so that the
    // selection shows together with their badges.
    page->selection().set({QStringLiteral("video-1"), QStringLiteral("video-4")});
    settle(300);
    // The hover is sent as an event, since no real pointer moves over the window here.
    if (auto* card = page->grid()->card(QStringLiteral("video-2"))) {
        QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
        QCoreApplication::sendEvent(card, &enter);
    }
    settle(300);
    save(main, "browse-grid.png");

    // The offline badge caught part-way: the percentage rolling, then the
    // download done; the card's top enlarged.
    VideoCard* loading = page->grid()->card(QStringLiteral("video-3"));
    ASSERT_NE(loading, nullptr);
    // Takes the full width of the card and a height of a third of it, then enlarges that three
    // times: a card 240 wide gives a strip of 240 by 80, saved as 720 by 240.
    const auto saveBadge = [&](const char* name) {
        const QPixmap top = loading->grab(QRect(0, 0, loading->width(), loading->width() / 3));
        save(top.scaled(top.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation), name);
    };
    // From 49 to 51 percent both digits change. The 49 is given time to come to rest first, so
    // that the pictures show only the second roll.
    downloads->setActive(QStringLiteral("video-3"),
                         Downloads::Active{0.49, {}, nullptr, {}, nullptr});
    settle(600);
    downloads->setActive(QStringLiteral("video-3"),
                         Downloads::Active{0.51, {}, nullptr, {}, nullptr});
    // The three pictures follow after 45, 105 and 705 ms of settling: early in the roll, further
    // on and at rest.
    settle(45);
    saveBadge("motion-badge-roll-1.png");
    settle(60);
    saveBadge("motion-badge-roll-2.png");
    settle(600);
    saveBadge("motion-badge-roll-3.png");
    // The same order as in the fixture's job: off the active list first, then the download record.
    // The pictures follow after 60, 180 and 980 ms.
    downloads->removeActive(QStringLiteral("video-3"));
    markDownloaded(QStringLiteral("video-3"));
    settle(60);
    saveBadge("motion-badge-done-1.png");
    settle(120);
    saveBadge("motion-badge-done-2.png");
    settle(800);
    saveBadge("motion-badge-done-3.png");

    // The video menu of a selected card, open over the grid.
    VideoCard* selected = page->grid()->card(QStringLiteral("video-1"));
    ASSERT_NE(selected, nullptr);
    // Declared after the window, so it is destroyed before it; the other way round the parent
    // would delete an object that lives on the stack.
    QMenu menu(&main);
    VideoMenu::fill(menu, *browseEnv, selected->menuIDs(), std::nullopt);
    // popup returns at once, where exec would hold the case until the menu closed.
    menu.popup(selected->mapToGlobal(QPoint(selected->width() / 2, 40)));
    settle(400);
    // The menu is a window of its own, so the picture is taken with saveScreen instead of save.
    Screenshots::saveScreen(main, "browse-menu.png");
    menu.close();

    page->setLayoutValue(QStringLiteral("list"));
    settle(400);
    save(main, "browse-table.png");
    // A position save of the playing video within a minute of its end: its
    // row alone is drawn again, its Progress cell now saying Watched.
    library->update(QStringLiteral("video-6"), true, [&](LibraryEntry& e) {
        e.position = e.meta.duration - 40;
        e.lastWatched = clock.now();
        e.finished = true;
    });
    settle(300);
    save(main, "browse-table-saved.png");

    model->setPage(LibraryPage::of(LibraryPage::Kind::watchLater));
    settle(300);
    save(main, "browse-watchlater.png");
    model->setPage(LibraryPage::of(LibraryPage::Kind::continueWatching));
    // Taken out while Continue Watching is showing, so the pictures of the empty collection and of
    // Home come from a library without this started video.
    library->remove(QStringList{QStringLiteral("video-2")});
    settle(300);
    // The page is looked up again here, as the page changes above could have put another in place
    // of the one found at the start. The table was the last layout chosen, so the grid is set
    // before the empty collection opens.
    main.findChild<VideoListPage*>()->setLayoutValue(QStringLiteral("grid"));
    model->setPage(LibraryPage::collection(library->createCollection(QStringLiteral("Empty"))));
    settle(300);
    save(main, "browse-empty.png");

    model->setPage(LibraryPage::home());
    settle(500);
    save(main, "browse-home.png");
}

// Gives the sidebar something to show in its several parts: two collections, one of them set to
// download everything, a followed channel with new videos, and a video playing in the mini player.
TEST_F(BrowseScreenshots, SidebarWithMiniPlayerPlaying) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (int i = 0; i < 5; ++i)
        store(QStringLiteral("video-%1").arg(i), QStringLiteral("Video number %1").arg(i), 900,
              i == 1 ? 300 : 0, i == 4);
    // The ampersand in the name matters: Qt reads a single one in many texts as a shortcut mark,
    // and the picture shows whether it is drawn as written.
    const QUuid trips = makeCollection(QStringLiteral("Trips & Travel"),
                                       {QStringLiteral("video-0"), QStringLiteral("video-1")});
    makeCollection(QStringLiteral("Cooking"), {QStringLiteral("video-2")});
    library->setDownloadAll(trips, true);
    library->addToEnd({QStringLiteral("video-3")});
    library->follow(QStringLiteral("https://www.youtube.com/@birds"),
                    QStringLiteral("Birds of the World"));
    // The library starts empty, so the channel followed just above is the first one; without that
    // call there would be no list to look into.
    const QString birds = library->org().channels->front().id;
    // The first feed sets what is already known, and the second brings three ids that were not in
    // it.
    library->setFeed(birds, {FeedVideo{QStringLiteral("old"), QStringLiteral("Old"), 60}});
    library->setFeed(birds, {FeedVideo{QStringLiteral("n1"), QStringLiteral("New"), 60},
                             FeedVideo{QStringLiteral("n2"), QStringLiteral("New"), 60},
                             FeedVideo{QStringLiteral("n3"), QStringLiteral("New"), 60}});
    loadVideo(QStringLiteral("video-1"),
              QStringLiteral("A long walk along the coast at sunrise, with the sound of waves"));
    fake->becomeReady();
    // Toggled only when loading has not started playback by itself, as a toggle would then pause
    // it.
    if (!model->isPlaying())
        model->togglePlay();
    // Puts the player at 333 seconds, a little over a third of the 900 second video.
    fake->tick(333);
    clock.advance(std::chrono::milliseconds(300));
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::collection(trips));

    BrowseViews::install(*browseEnv);
    // Made after the player is running, so the window opens with the mini player's playing state
    // already there.
    const auto window = orvane::testing::showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    settle(500);
    save(main, "sidebar-mini-playing.png");
}

// Home with a few dozen videos: shelves wider than the window, then the
// first shelf scrolled sideways by its arrow keys to its end.
TEST_F(BrowseScreenshots, HomeShelves) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    QStringList later;
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("video-%1").arg(i);
        // Each third video from the first on is not started, 14 of the 40. The other 26 have a
        // position, 80 of 397 seconds for the second video.
        const bool started = i % 3 != 0;
        // The eight sample titles repeat, so the number after them keeps the cards apart in the
        // picture.
        store(id, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(titles[i % 8])).arg(i),
              300 + i * 97, started ? 60 + i * 20 : 0, false);
        // The mark is not among the things store sets, so it is added to the entry afterwards.
        if (!started)
            library->update(id, true, [](LibraryEntry& e) { e.unstarted = true; });
        // Picks 1, 5, 9 and so on up to 37, ten videos, a mix of started and unstarted ones.
        if (i % 4 == 1)
            later.append(id);
    }
    library->addToCollection(later, Library::watchLaterID());
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::home());

    BrowseViews::install(*browseEnv);
    const auto window = orvane::testing::showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    settle(500);
    save(main, "home-shelves.png");

    // The first area of that name in the window's tree.
    auto* row = main.findChild<QAbstractScrollArea*>(QStringLiteral("shelfRow"));
    ASSERT_NE(row, nullptr);
    row->setFocus();
    // Goes by the scroll bar and not by a count of presses, so it fits any card width. The maximum
    // is read afresh each time, and a row that fits the window gets no press at all. The loop ends
    // only because the Right key brings the row on.
    while (row->horizontalScrollBar()->value() < row->horizontalScrollBar()->maximum())
        QTest::keyClick(row, Qt::Key_Right);
    settle(300);
    save(main, "home-shelves-scrolled.png");
}

// The library's cards caught part-way through their changes, on the
// animation clock: a video coming into the grid while the cards after it
// move over, one going out, a card lifting under the pointer with its play
// symbol coming in, a selection springing in, the grid and the table
// cross-fading, and a shelf whose cards move round.
TEST_F(BrowseScreenshots, CardMotion) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    // Ten started videos, from 60 of 300 seconds up to 240 of 1173, which gives Home something to
    // continue later in the case.
    for (int i = 0; i < 10; ++i)
        store(QStringLiteral("video-%1").arg(i),
              QStringLiteral("%1 (%2)").arg(QString::fromUtf8(titles[i % 8])).arg(i), 300 + i * 97,
              60 + i * 20, false);
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));
    // Written to the settings before the window exists, so the page opens as a grid and no change
    // of layout is under way at the start.
    defaults->set(QStringLiteral("libraryLayout"), QStringLiteral("grid"));
    BrowseViews::install(*browseEnv);
    const auto window = orvane::testing::showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    settle(500);
    // Taken over only after the window has settled in ordinary time; the second that follows ends
    // animations still running, so the first picture starts from rest.
    AnimationClock frames;
    frames.advance(std::chrono::seconds(1));
    auto* page = main.findChild<VideoListPage*>();
    ASSERT_NE(page, nullptr);
    // Moves the animations on by exactly the time given, so a picture lands on the same frame
    // however slow the machine is.
    const auto step = [&](int milliseconds) {
        frames.advance(std::chrono::milliseconds(milliseconds));
    };

    // store also moves the virtual clock on, so this video is the newest, comes in at the front
    // and pushes the others along.
    store(QStringLiteral("video-new"), QStringLiteral("A video that has just come in"), 640, 90);
    // The change has to reach the grid and start its animations before the clock moves; stepping
    // first would leave nothing to catch.
    AnimationClock::settle();
    step(64);
    save(main, "motion-grid-arrive.png");
    // Lets the arrival finish, so the next picture shows the departure alone. The later steps of
    // 1000 do the same between the other changes.
    step(1000);
    library->remove(QStringLiteral("video-8"));
    AnimationClock::settle();
    step(80);
    save(main, "motion-grid-depart.png");
    step(1000);

    VideoCard* hovered = page->grid()->card(QStringLiteral("video-9"));
    ASSERT_NE(hovered, nullptr);
    // Hover and selection start at the same moment, so the picture after 48 ms has one card
    // lifting and another being selected.
    QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
    QCoreApplication::sendEvent(hovered, &enter);
    page->selection().set({QStringLiteral("video-6")});
    AnimationClock::settle();
    step(48);
    save(main, "motion-card-lift-select.png");
    step(1000);
    // The same two cards at rest, for comparison with the picture before.
    save(main, "motion-card-lifted.png");

    page->setLayoutValue(QStringLiteral("list"));
    AnimationClock::settle();
    step(80);
    save(main, "motion-layout-crossfade.png");
    step(1000);

    model->setPage(LibraryPage::home());
    // Ordinary settling lets the Home page be built and laid out, and the step after it ends
    // whatever that set moving.
    settle(300);
    step(1000);
    // video-0 was stored first and so is the oldest. Thirty seconds on, its new lastWatched is
    // later than the others', which moves its card to the front of the shelf.
    clock.advance(std::chrono::seconds(30));
    library->update(QStringLiteral("video-0"), true, [this](LibraryEntry& e) {
        e.position += 10;
        e.lastWatched = clock.now();
    });
    AnimationClock::settle();
    step(80);
    save(main, "motion-shelf-move.png");
    step(1000);
}

} // namespace

int main(int argc, char* argv[]) {
    // The result of the run becomes the exit status, so a script can tell whether the cases
    // passed.
    return Screenshots::runCases(argc, argv);
}
