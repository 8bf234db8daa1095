// Takes pictures of the real window's search and channel pages for a person
// to look at: results with live marks, publishing times and a checkmark, a
// card under the pointer with its menu open, a search running over older
// results, the invitation before any search, and a followed channel with
// NEW marks. Run under Xvfb; writes PNG files into the folder given
// (default /tmp).
#include "Browse/BrowseViews.h"
#include "Browse/ChannelPage.h"
#include "Browse/ResultGrid.h"
#include "Browse/SearchCard.h"
#include "Browse/SearchPage.h"
#include "BrowseFixture.h"
#include "LibraryWindowShot.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Player/WindowState.h"
#include "Screenshots.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/TitlebarRow.h"

#include <QIcon>
#include <QMenu>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;
using Screenshots::save;

namespace {

// Adds nothing to the fixture; it only gives the pictures a suite name of their own.
class SearchScreenshots : public BrowseFixture {};

// One window goes through all the states in turn, so each picture depends on the steps before it.
// The settle before each one lets layout and painting finish.
TEST_F(SearchScreenshots, SearchAndChannelPages) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Ages count back from the fixture's clock, the one that advance() moves further down.
    const double now = clock.now().unixSeconds();
    // A duration of 0 and a negative age mean that the key is left out of the entry. An age of 0
    // is kept and gives the present time.
    const struct {
        const char* id;
        const char* title;
        const char* channel;
        double duration;
        double ageHours;
        bool live;
    } rows[] = {
        {"aaaaaaaaaa1", "How cats see the world", "Nature Lab", 754, 20, false},
        {"aaaaaaaaaa2", "Cat café live: morning shift", "Whiskers & Co", 0, 0, true},
        {"aaaaaaaaaa3",
         "A very long title about cats that will certainly wrap onto a second line and be cut",
         "The Longest Channel Name You Have Ever Seen", 3605, 24 * 15, false},
        {"aaaaaaaaaa4", "Ten minutes of purring", "Calm", 600, 24 * 400, false},
        {"aaaaaaaaaa5", "Why do cats knock things over?", "Science Minute", 241, 3, false},
        {"aaaaaaaaaa6", "Cats vs. cucumbers", "Nature Lab", 95, -1, false},
        {"aaaaaaaaaa7", "Drawing a cat in one line", "Sketchbook", 1320, 24 * 40, false},
    };
    json::Value entries = json::Value::array();
    for (const auto& row : rows) {
        // The channel id comes from the name's first four characters, so both "Nature Lab" rows
        // share "UCNatu".
        json::Value entry{{"id", row.id},
                          {"title", row.title},
                          {"channel", row.channel},
                          {"channel_id", "UC" + std::string(row.channel).substr(0, 4)}};
        if (row.duration > 0)
            entry["duration"] = row.duration;
        if (row.ageHours >= 0)
            entry["timestamp"] = now - row.ageHours * 3600;
        if (row.live)
            entry["live_status"] = "is_live";
        entries.push_back(entry);
    }
    // Only "search" is answered, as the order stays at relevance throughout.
    answer("search", json::Value{{"result", json::Value{{"entries", entries}}}});
    // Shares its id with the fifth row, so one result is also a video in the library.
    store(QStringLiteral("aaaaaaaaaa5"), QStringLiteral("Why do cats knock things over?"), 241,
          120);

    BrowseViews::install(*browseEnv);
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::of(LibraryPage::Kind::search));
    // Hides the fixture's member of the same name. It must live to the end of the test, because
    // main only refers to the window it holds.
    const auto window = orvane::testing::showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    settle(400);
    save(main, "search-empty.png");

    waitForTask(model->search(QStringLiteral("cats")));
    settle(400);
    auto* page = main.findChild<SearchPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->grid(), nullptr);
    QWidget* hovered = page->grid()->card(QStringLiteral("aaaaaaaaaa1"));
    ASSERT_NE(hovered, nullptr);
    // Sent directly to the card, so the hover look does not depend on where the real pointer is.
    QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
    QCoreApplication::sendEvent(hovered, &enter);
    settle(300);
    save(main, "search-results.png");

    QMenu menu(&main);
    SearchCard::fillMenu(menu, *browseEnv, static_cast<SearchCard*>(hovered)->result());
    // popup() returns at once, where exec() would block before the picture is taken. It needs
    // screen coordinates, hence mapToGlobal.
    menu.popup(hovered->mapToGlobal(QPoint(hovered->width() / 2, 60)));
    settle(400);
    // The menu is a window of its own, so a picture of main alone would not include it.
    Screenshots::saveScreen(main, "search-menu.png");
    menu.close();

    main.resize(560, 820);
    settle(400);
    save(main, "search-narrow.png");
    main.resize(1280, 820);

    // The delay has to outlast the settle below, or the picture would show the finished search.
    answer("search", json::Value{{"delay", 2}, {"result", json::Value{{"entries", entries}}}});
    auto running = model->search(QStringLiteral("more cats"));
    settle(400);
    save(main, "search-running.png");
    // Finishes the search before the channel pictures, so that its answer cannot arrive among
    // them.
    waitForTask(std::move(running));

    const QString key = QStringLiteral("https://www.youtube.com/@naturelab");
    library->follow(key, QStringLiteral("Nature Lab"));
    std::vector<FeedVideo> feed;
    for (const auto& row : rows)
        feed.push_back(
            FeedVideo{QString::fromLatin1(row.id), QString::fromUtf8(row.title),
                      row.duration > 0 ? std::optional<double>(row.duration) : std::nullopt});
    // The first feed holds only the last four rows. The full list follows five hours later, which
    // makes the first three rows the newly arrived ones.
    library->setFeed(key, {feed.begin() + 3, feed.end()});
    advance(std::chrono::hours(5));
    library->setFeed(key, feed);
    advance(std::chrono::minutes(40));
    model->setPage(LibraryPage::channel(key));
    settle(500);
    save(main, "channel-page.png");

    // This channel was never followed and has no feed, so the picture shows the page without
    // either.
    model->setPage(LibraryPage::channel(QStringLiteral("https://www.youtube.com/@gone")));
    settle(400);
    save(main, "channel-gone.png");
}

} // namespace

int main(int argc, char* argv[]) {
    return Screenshots::runCases(argc, argv);
}
