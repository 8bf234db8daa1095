// A change of the Offline page's long lists with their animation on, at 10,
// 1,000 and 10,000 entries (or the counts given): a library whose every
// video is queued (as after Download All), where one in sight finishes and
// moves from the queue to the downloaded list and then goes back; and a
// library whose every video is downloaded, where one in sight is removed
// and then downloaded again. The keyed move that follows each change is
// played frame by frame on the tests' animation clock. Prints the time the
// page takes to appear, each change (the library's and the manager's part
// included, and that part alone, timed before the page is made) and every
// frame's work on the window's thread (advancing the
// animations and repainting the page), as wall time and as the window
// thread's processor time; the target is 8 ms a frame.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen OfflineMotionBenchmark [rounds] [entries…]
#include "AnimationClock.h"
#include "BenchmarkModels.h"
#include "Collect/OfflinePage.h"
#include "FrameCosts.h"
#include "Shell/MotionRows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

enum class Filled { queued, downloaded };

// A download record of the sample entry. The file is there only for a
// download that finishes while the benchmark runs (the manager takes a
// video whose file is gone for not downloaded); the others' files are left
// out, so the manager's start-up check of damaged downloads passes them by.
DownloadInfo recordOf(const LibraryEntry& entry, const QString& folder, bool withFile = false) {
    const QString path = folder + QStringLiteral("/") + entry.id + QStringLiteral(".mp4");
    if (withFile) {
        QDir().mkpath(folder);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("downloaded");
    }
    return DownloadInfo{path, DownloadQuality::compatible, 400'000'000,
                        entry.added.value_or(Date{})};
}

struct Figures {
    Cost appear;
    Costs withoutPage, changes, frames;
    int moved = 0;
};

Figures run(int count, int rounds, Filled filled, orvane::testing::AnimationClock& animations) {
    QTemporaryDir folder;
    const QString files = folder.filePath(QStringLiteral("files"));
    Library::Entries entries;
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        LibraryEntry entry = sampleEntry(i);
        if (filled == Filled::downloaded)
            entry.download = recordOf(entry, files);
        ids.append(entry.id);
        entries.insert(entry.id, std::move(entry));
    }
    BenchmarkModels models(std::move(entries));
    Library& library = models.library;
    Downloads& downloads = models.downloads;
    // Nothing starts: the queue stays whole, and the benchmark plays the
    // manager's part of a finished download itself.
    downloads.setPaused(true);
    if (filled == Filled::queued) {
        downloads.request(ids);
        downloads.reconcile();
    }

    Figures figures;
    // The third row in sight: rows below it move up and back.
    const QString id = filled == Filled::queued
                           ? downloads.queue().at(std::min(2, count - 1)).id
                           : library.downloaded().at(std::min(2, count - 1)).id;
    const LibraryEntry entry = *library.entry(id);
    const qsizetype place = library.org().requested.indexOf(id);
    // One round of the two changes, each through change.
    const auto changeTwice = [&](const auto& change) {
        if (filled == Filled::queued) {
            // It finishes: recorded on its entry, it leaves the queue.
            change([&] {
                library.update(id, true, [&](LibraryEntry& stored) {
                    stored.download = recordOf(entry, files, true);
                });
                downloads.reconcile();
            });
            // Its download is removed again and it is asked for anew in
            // its old place among the requests: it is queued where it was.
            change([&] {
                library.update(id, true, [](LibraryEntry& stored) { stored.download.reset(); });
                Organization org = library.org();
                org.requested.insert(std::min<qsizetype>(place, org.requested.size()), id);
                library.setOrg(std::move(org));
                library.saveOrganize();
                downloads.reconcile();
            });
        } else {
            // Remove, as its row's button does it, then downloaded again.
            change([&] {
                library.update(id, true, [](LibraryEntry& stored) { stored.download.reset(); });
                library.decline(id);
            });
            change([&] {
                library.update(id, true, [&](LibraryEntry& stored) {
                    stored.download = recordOf(entry, files);
                });
            });
        }
    };
    // The library's and the manager's part alone, before there is a page.
    for (int round = 0; round < rounds; ++round)
        changeTwice([&](const auto& work) {
            figures.withoutPage.add(measure([&] {
                work();
                orvane::testing::AnimationClock::settle();
            }));
        });

    OfflinePage* page = nullptr;
    figures.appear = measure([&] {
        page = new OfflinePage(models.env);
        page->resize(1100, 800);
        page->show();
        QCoreApplication::processEvents();
        page->viewport()->repaint();
    });
    auto* moves = page->findChild<WidgetRowMoves*>();
    if (!moves)
        throw std::runtime_error("the Offline page has no keyed moves");
    for (int round = 0; round < rounds; ++round)
        changeTwice([&](const auto& work) {
            figures.changes.add(measure([&] {
                work();
                orvane::testing::AnimationClock::settle();
                page->viewport()->repaint();
            }));
            orvane::testing::AnimationClock::settle();
            figures.moved = std::max(figures.moved, moves->moving());
            while (moves->moving() > 0)
                figures.frames.add(measure([&] {
                    animations.advance(std::chrono::milliseconds(16));
                    page->viewport()->repaint();
                }));
        });
    delete page;
    return figures;
}

void print(const char* what, int count, int rounds, const Figures& figures) {
    const Spread changes = figures.changes.wallSpread();
    const Spread changesProcessor = figures.changes.processorSpread();
    const Spread frames = figures.frames.wallSpread();
    const Spread framesProcessor = figures.frames.processorSpread();
    std::printf("Offline page, %d %s, %d rounds of two changes, rows moved %d\n", count, what,
                rounds, figures.moved);
    std::printf("  appear: %.2f ms (processor %.2f ms)\n", figures.appear.wall * 1000,
                figures.appear.processor * 1000);
    std::printf("  change: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms)\n",
                changes.slowest, changes.median, changesProcessor.slowest, changesProcessor.median);
    const Spread alone = figures.withoutPage.wallSpread();
    const Spread aloneProcessor = figures.withoutPage.processorSpread();
    std::printf("  of which the library and the manager without a page: slowest %.2f ms, median "
                "%.2f ms (processor: %.2f ms, %.2f ms)\n",
                alone.slowest, alone.median, aloneProcessor.slowest, aloneProcessor.median);
    std::printf("  %zu frames: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms); "
                "target 8 ms\n",
                figures.frames.size(), frames.slowest, frames.median, framesProcessor.slowest,
                framesProcessor.median);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(3, std::atoi(argv[i])));
    if (counts.empty())
        counts = {10, 1000, 10000};
    orvane::testing::AnimationClock animations;
    double slowestFrame = 0;
    for (const int count : counts) {
        for (const Filled filled : {Filled::queued, Filled::downloaded}) {
            const Figures figures = run(count, rounds, filled, animations);
            print(filled == Filled::queued ? "queued" : "downloaded", count, rounds, figures);
            slowestFrame = std::max(slowestFrame, figures.frames.processorSpread().slowest);
        }
    }
    std::printf("peak memory %ld KiB\n", peakKiB());
    return slowestFrame <= 8 ? 0 : 2;
}
