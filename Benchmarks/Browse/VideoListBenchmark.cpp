// All Videos of a large library in both layouts, against a plain QListView
// of the same titles: the time to the first painted page, to repaint after
// one entry changes, per download tick of one video, for Download All of
// every entry (request, refresh, reconcile, repaint), per download tick with
// all of them waiting, and the peak memory.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen VideoListBenchmark [entries] [rounds]
#include "BenchmarkModels.h"
#include "Browse/VideoListPage.h"
#include "FrameCosts.h"
#include "Player/WindowState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <cstdio>
#include <cstdlib>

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
    std::printf("peak memory %ld KiB (%ld KiB above the start)\n", peakKiB(), peakKiB() - baseKiB);
    return 0;
}
