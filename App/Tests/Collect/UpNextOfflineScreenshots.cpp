// Takes pictures of the real window with the Up Next page, the Home page's
// Up Next column and the Offline page with every row kind, and of the
// keyboard's focus ring on a card and on an Up Next row in the light and
// the dark appearance, for a person to look at. Run under Xvfb; writes PNG files into the folder given (default
// /tmp).
#include "Browse/BrowseViews.h"
#include "Browse/HomePage.h"
#include "Browse/Shelf.h"
#include "Browse/VideoCard.h"
#include "BrowseFixture.h"
#include "Collect/CollectViews.h"
#include "Collect/UpNextListView.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Screenshots.h"
#include "Shell/Appearance.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/TitlebarRow.h"

#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

using namespace orvane;
using namespace orvane::testing;
using Screenshots::save;

namespace {

class UpNextOfflineScreenshots : public BrowseFixture {
protected:
    // The real main window on a page of the library, shown.
    std::unique_ptr<MainWindow> showLibraryPage(LibraryPage::Kind kind) {
        BrowseViews::install(*browseEnv);
        CollectViews::install(*browseEnv);
        auto main = std::make_unique<MainWindow>(*defaults, DesktopSettings::system());
        auto* content = new ContentView(*browseEnv);
        main->setTitlebarBar(content->releaseTitlebarRow());
        main->setContent(content);
        main->resize(1280, 860);
        model->setMode(AppMode::library);
        model->setPage(LibraryPage::of(kind));
        main->show();
        return main;
    }
};

TEST_F(UpNextOfflineScreenshots, Pages) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    QStringList ids;
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("video-%1").arg(i);
        store(id, QString::fromUtf8(titles[i]), 300 + i * 611, i == 2 ? 900 : 0, i == 7);
        ids.append(id);
    }
    library->addToEnd({ids[2], ids[4], ids[1], ids[6], ids[0]});
    makeCollection(QStringLiteral("Films"), {ids[5], ids[7]});
    markDownloaded(ids[0], 1'234'000'000);
    markDownloaded(ids[5], 2'500'000'000);
    markDownloaded(ids[7], 800'000'000);
    downloads->request(ids[3]);
    settleDownloads();
    failJob(ids[3], QStringLiteral("The site refused the download."));
    downloads->request(ids[2]);
    downloads->request(ids[1]);
    Organization org = library->org();
    org.rules.upNextCount = 3;
    org.rules.limitGB = 5;
    library->setOrg(org);
    library->saveOrganize();
    settleDownloads();
    downloads->setActive(ids[2], Downloads::Active{0.42, 3.0, nullptr, {}, nullptr});

    const auto window = showLibraryPage(LibraryPage::Kind::upNext);
    MainWindow& main = *window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    settle(400);
    // The second row selected, the pointer over the third: its remove
    // button shows.
    if (auto* rows = main.findChild<UpNextListView*>()) {
        rows->selectionModel()->select(rows->model()->index(1, 0), QItemSelectionModel::Select);
        QTest::mouseMove(rows->viewport(), rows->visualRect(rows->model()->index(2, 0)).center());
    }
    settle(300);
    save(main, "upnext-page.png");

    model->setPage(LibraryPage::home());
    settle(400);
    save(main, "upnext-home.png");

    model->setPage(LibraryPage::of(LibraryPage::Kind::offline));
    settle(400);
    save(main, "offline-page.png");
    if (auto* scroll = main.findChild<QScrollArea*>(QStringLiteral("offlinePage"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle(200);
    }
    save(main, "offline-page-rules.png");

    library->clearUpNext();
    model->setPage(LibraryPage::of(LibraryPage::Kind::upNext));
    settle(400);
    save(main, "upnext-empty.png");
}

// The Home page with the keyboard on the second card of a shelf, then on
// the second row of the Up Next column, in both appearances.
TEST_F(UpNextOfflineScreenshots, FocusRings) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    QStringList ids;
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("video-%1").arg(i);
        store(id, QString::fromUtf8(titles[i]), 300 + i * 611, i == 2 ? 900 : 0);
        ids.append(id);
    }
    library->addToEnd({ids[2], ids[4], ids[1]});

    const auto window = showLibraryPage(LibraryPage::Kind::home);
    MainWindow& main = *window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const std::pair<Appearance::Kind, const char*> schemes[] = {
        {Appearance::Kind::light, "light"}, {Appearance::Kind::dark, "dark"}};
    for (const auto& [kind, name] : schemes) {
        Appearance::apply(kind);
        settle(400);
        auto* home = main.findChild<HomePage*>();
        ASSERT_NE(home, nullptr);
        Shelf* recent = nullptr; // the fullest shelf
        for (Shelf* shelf : home->shelves())
            if (!recent || shelf->shownCount() > recent->shownCount())
                recent = shelf;
        ASSERT_NE(recent, nullptr);
        const std::vector<VideoCard*> cards = recent->cards();
        ASSERT_GE(cards.size(), 2u);
        cards.front()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cards.front(), Qt::Key_Right);
        settle(300);
        save(main, (QStringLiteral("focus-card-") + QString::fromLatin1(name) + QStringLiteral(".png"))
                       .toUtf8()
                       .constData());
        auto* rows = home->findChild<UpNextListView*>();
        ASSERT_NE(rows, nullptr);
        rows->setFocus(Qt::TabFocusReason);
        rows->setCurrentIndex(rows->model()->index(1, 0));
        settle(300);
        save(main, (QStringLiteral("focus-upnext-") + QString::fromLatin1(name) +
                    QStringLiteral(".png"))
                       .toUtf8()
                       .constData());
    }
    Appearance::apply(Appearance::Kind::none);
}

// Download All of a library of 10,000 videos: the queue in sight at the top
// and far down the page.
TEST_F(UpNextOfflineScreenshots, OfflinePageWithALongQueue) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto& titles = Screenshots::sampleTitles();
    Library::Entries entries;
    QStringList ids;
    for (int i = 0; i < 10'000; ++i) {
        VideoMeta meta;
        meta.id = QStringLiteral("video-%1").arg(i);
        meta.title = QString::fromUtf8(titles[static_cast<std::size_t>(i) % titles.size()]);
        meta.channel = QStringLiteral("Channel %1").arg(i % 40);
        meta.duration = 300 + i % 3000;
        entries.insert(meta.id, LibraryEntry::create(meta.id, meta, clock.now()));
        ids.append(meta.id);
    }
    library->setEntries(std::move(entries));
    downloads->request(ids);
    settleDownloads();
    downloads->setActive(ids[0], Downloads::Active{0.42, 3.0, nullptr, {}, nullptr});

    const auto window = showLibraryPage(LibraryPage::Kind::offline);
    MainWindow& main = *window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    settle(400);
    save(main, "offline-page-long.png");
    if (auto* scroll = main.findChild<QScrollArea*>(QStringLiteral("offlinePage"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        settle(200);
    }
    save(main, "offline-page-long-middle.png");
}

} // namespace

int main(int argc, char* argv[]) {
    return Screenshots::runCases(argc, argv);
}
