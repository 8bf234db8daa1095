// All Videos of a large library in both layouts, against a plain QListView
// of the same titles: the time to the first painted page, to repaint after
// one entry changes, per download tick of one video, for Download All of
// every entry (request, refresh, reconcile, repaint), per download tick with
// all of them waiting, and the peak memory. Then what a saved playback
// position costs the window's thread with All Videos, Continue Watching or
// Finished shown: the library's change, the page's refresh and the repaint
// of what it marked, as the event loop runs them, with and without the
// library's file write queued (the part the store itself adds).
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen VideoListBenchmark [entries] [rounds]
#include "BenchmarkModels.h"
#include "Browse/BrowseViews.h"
#include "Browse/LibraryScreen.h"
#include "Browse/OfflineItem.h"
#include "Browse/SidebarModel.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoListPage.h"
#include "FrameCosts.h"
#include "Player/WindowState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

// Download All as the user clicks it.
void clickDownloadAll(QWidget& page) {
    if (auto* button = page.findChild<QAbstractButton*>(QStringLiteral("downloadAll")))
        button->click();
}

// A sample entry part watched, every fourth one finished.
LibraryEntry watchedEntry(int i) {
    LibraryEntry entry = sampleEntry(i);
    entry.position = i % 500;
    entry.finished = i % 4 == 0;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    return entry;
}

// A position save as the player makes it while a video plays: a few
// seconds on, now as the last-watched time, finished when under a minute is
// left.
void savePosition(Library& library, VirtualClock& clock, const QString& id, bool persist) {
    clock.advance(std::chrono::seconds(5));
    const Date now = clock.now();
    library.update(id, persist, [now](LibraryEntry& e) {
        e.position += 5;
        e.lastWatched = now;
        const double duration = e.meta.duration;
        e.finished = duration > 0 && duration - e.position < 60;
    });
}

// The window's thread for each of rounds position saves of id with the page
// shown: the change and the passes of the event loop that refresh and
// repaint the page.
Costs positionSaves(Library& library, VirtualClock& clock, const QString& id, int rounds,
                    bool persist) {
    Costs costs;
    for (int round = 0; round < rounds; ++round)
        costs.add(measure([&] {
            savePosition(library, clock, id, persist);
            settle();
        }));
    library.waitForWrites();
    return costs;
}

void printSaves(const char* what, const Costs& costs) {
    const Spread wall = costs.wallSpread();
    const Spread processor = costs.processorSpread();
    std::printf("  %s: wall %.2f / %.2f ms, processor %.2f / %.2f ms (median / slowest)\n", what,
                wall.median, wall.slowest, processor.median, processor.slowest);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    Library::Entries entries;
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        LibraryEntry entry = watchedEntry(i);
        titles.append(entry.meta.title);
        entries.insert(entry.id, std::move(entry));
    }
    BenchmarkModels models(std::move(entries));
    VirtualClock& clock = models.clock;
    Defaults& defaults = models.defaults;
    Library& library = models.library;
    Downloads& downloads = models.downloads;
    const ViewEnvironment& env = models.env;
    const QString ticking = library.all()[3].id;
    const QString changing = library.all()[1].id;

    const long baseKiB = peakKiB();
    const double listView = bestOf(rounds, [&] {
        QStringListModel plain(titles);
        QListView view;
        view.setModel(&plain);
        view.resize(1100, 700);
        view.show();
        paint(view);
    });
    std::printf("QListView of %d titles: first paint %.2f ms\n", count, listView * 1000);

    for (const char* layout : {"grid", "list"}) {
        defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
        const double first = bestOf(rounds, [&] {
            VideoListPage page(
                env, *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::all), library));
            page.resize(1100, 700);
            page.show();
            paint(page);
        });
        VideoListPage page(env,
                           *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::all), library));
        page.resize(1100, 700);
        page.show();
        paint(page);
        int step = 0;
        const double change = bestOf(rounds, [&] {
            library.update(changing, false, [&](LibraryEntry& e) { e.position = 100 + ++step; });
            paint(page);
        });
        const double tick = bestOf(rounds * 20, [&] {
            downloads.setActive(ticking,
                                Downloads::Active{(++step % 100) / 100.0, {}, nullptr, {}, nullptr});
            paint(page);
        });
        std::printf("%s: first paint %.2f ms (%.1fx QListView), one entry change %.2f ms, "
                    "download tick %.2f ms\n",
                    layout, first * 1000, first / listView, change * 1000, tick * 1000);

        // Download All: one request for every entry, the views' refresh, the
        // manager's reconcile that queues them all, and the repaint; then a
        // tick of one download with all of them waiting.
        downloads.setPaused(true);
        const auto forgetRequests = [&] {
            Organization org = library.org();
            org.requested.clear();
            library.setOrg(org);
            clock.advance(std::chrono::milliseconds(200));
            paint(page);
            downloads.removeActive(ticking);
        };
        const double downloadAll = bestOf(rounds, forgetRequests, [&] {
            clickDownloadAll(page);
            settle();
            clock.advance(std::chrono::milliseconds(200));
            paint(page);
        });
        const std::size_t waiting = downloads.queue().size();
        const double queuedTick = bestOf(rounds * 20, [&] {
            downloads.setActive(ticking,
                                Downloads::Active{(++step % 100) / 100.0, {}, nullptr, {}, nullptr});
            paint(page);
        });
        std::printf("%s: Download All of %d entries %.2f ms (%zu waiting after it), download "
                    "tick with them waiting %.2f ms\n",
                    layout, count, downloadAll * 1000, waiting, queuedTick * 1000);
        forgetRequests();
        downloads.setPaused(false);
    }
    // A video plays while a list page is shown: one near the top, in sight
    // on All Videos, and one far down. All Videos keeps each where its added
    // date puts it; the first save moves it to the top of Continue Watching
    // (the slowest save there), later ones keep it there.
    // The clock past every stored date, as it is for a video watched now.
    clock.advance(std::chrono::seconds(count + 3600));
    const std::vector<LibraryEntry> newest = library.all();
    const QString inSight = newest[2].id;
    const QString farDown = newest[static_cast<std::size_t>(count / 3)].id;
    for (const QString& id : {inSight, farDown})
        library.update(id, false, [](LibraryEntry& e) {
            e.finished = false;
            e.unstarted = std::nullopt;
            e.position = 10;
        });
    settle();
    const int saves = std::max(rounds * 6, 20);
    struct Watching {
        const char* page;
        LibraryPage::Kind kind;
        const char* video;
        QString id;
    };
    const Watching watching[] = {
        {"All Videos", LibraryPage::Kind::all, "in sight", inSight},
        {"All Videos", LibraryPage::Kind::all, "far down", farDown},
        {"Continue Watching", LibraryPage::Kind::continueWatching, "far down", farDown},
    };
    for (const Watching& w : watching) {
        for (const char* layout : {"grid", "list"}) {
            defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
            VideoListPage page(env, *VideoListSource::of(LibraryPage::of(w.kind), library));
            page.resize(1100, 700);
            page.show();
            paint(page);
            // What the first paint left for the event loop is not the save's.
            settle();
            std::printf("position save of a video %s, %s, %s, %d videos, %d saves:\n", w.video,
                        w.page, layout, count, saves);
            printSaves("views", positionSaves(library, clock, w.id, saves, false));
            printSaves("views and the queued write",
                       positionSaves(library, clock, w.id, saves, true));
        }
    }
    // The whole library side of the window: the sidebar with its Offline
    // row and mini player beside All Videos, as the window shows them.
    BrowseViews::install(models.env);
    models.model.setPage(LibraryPage::of(LibraryPage::Kind::all));
    for (const char* layout : {"grid", "list"}) {
        defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
        LibraryScreen screen(env);
        screen.resize(1400, 800);
        screen.show();
        paint(screen);
        settle();
        const auto* shown = screen.findChild<VideoListPage*>();
        if (!shown || shown->model().row(inSight) < 0) {
            std::printf("the library side shows no All Videos with the video\n");
            continue;
        }
        std::printf("position save of a video in sight, the library side with All Videos, %s, "
                    "%d videos, %d saves:\n",
                    layout, count, saves);
        printSaves("views", positionSaves(library, clock, inSight, saves, false));
    }
    // The sidebar beside the page counts Continue Watching and Finished,
    // and its Offline row shows the space the downloads use.
    // What the pages before left for the event loop is not the saves'.
    settle();
    {
        SidebarModel sidebar(library, models.model, false);
        std::printf("position save of a video far down, the sidebar's counts alone, %d videos:\n",
                    count);
        printSaves("views", positionSaves(library, clock, farDown, saves, false));
    }
    {
        OfflineItem offline(&downloads, library);
        settle();
        std::printf("position save of a video far down, the sidebar's Offline row alone, %d "
                    "videos:\n",
                    count);
        printSaves("views", positionSaves(library, clock, farDown, saves, false));
    }
    // The first save of each of a run of videos far down Continue Watching:
    // each moves from its place to the top.
    for (const char* layout : {"grid", "list"}) {
        defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
        VideoListPage page(
            env,
            *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::continueWatching), library));
        page.resize(1100, 700);
        page.show();
        paint(page);
        settle();
        Costs costs;
        for (int round = 0; round < saves; ++round) {
            const QString id =
                newest[static_cast<std::size_t>(count / 2 + round * 4 + (layout[0] == 'l'))].id;
            library.update(id, false, [](LibraryEntry& e) { e.finished = false; });
            costs.add(measure([&] {
                savePosition(library, clock, id, false);
                settle();
            }));
        }
        std::printf("first save of a video far down, Continue Watching, %s, %d videos:\n", layout,
                    count);
        printSaves("views", costs);
    }
    const QString playing = farDown;
    // Into Finished and out of it again: the row goes from one list to the other.
    for (const char* layout : {"grid", "list"}) {
        defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
        VideoListPage page(
            env, *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::finished), library));
        page.resize(1100, 700);
        page.show();
        paint(page);
        Costs costs;
        for (int round = 0; round < saves; ++round) {
            const bool finish = round % 2 == 0;
            costs.add(measure([&] {
                clock.advance(std::chrono::seconds(5));
                library.update(playing, false, [finish, now = clock.now()](LibraryEntry& e) {
                    e.position = finish ? e.meta.duration - 30 : 10;
                    e.lastWatched = now;
                    e.finished = finish;
                });
                settle();
            }));
        }
        std::printf("finishing and unfinishing, Finished, %s, %d videos:\n", layout, count);
        printSaves("views", costs);
    }
    std::printf("peak memory %ld KiB (%ld KiB above the start)\n", peakKiB(), peakKiB() - baseKiB);
    return 0;
}
