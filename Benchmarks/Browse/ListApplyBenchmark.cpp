// What one change of the library costs the All Videos list model on the
// window's thread at 10,000 videos (or the count given): a card that comes
// in, one that goes out and the hundred newest reordered. For the model on
// its own, and with the page's grid and table reacting to its signals, it
// prints the processor time of reading the page's list, of the model's
// refresh (the read and the applied difference) and their difference: what
// applying the change costs beyond building the list. The animations the
// change starts are played out on the tests' clock between rounds.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen ListApplyBenchmark [rounds] [entries]
#include "AnimationClock.h"
#include "BenchmarkModels.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoListPage.h"
#include "FrameCosts.h"
#include "Player/WindowState.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

// A sample entry part watched and added in the order of its number.
LibraryEntry addedEntry(int i) {
    LibraryEntry entry = sampleEntry(i);
    entry.position = 60 + i % 200;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    entry.lastWatched = Date::fromReferenceSeconds(700000000 + i);
    return entry;
}

struct Change {
    const char* name;
    std::function<void()> make;
};

class Bench {
public:
    Bench(int count, int rounds, orvane::testing::AnimationClock& animations)
        : count_(count), rounds_(rounds), animations_(animations) {}

    // Runs every change on a model, with the page in the layout given or
    // without a page when none.
    void run(const char* layout) {
        Library::Entries entries;
        for (int i = 0; i < count_; ++i) {
            LibraryEntry entry = addedEntry(i);
            entries.insert(entry.id, std::move(entry));
        }
        BenchmarkModels models(std::move(entries));
        Library& library = models.library;
        const VideoListSource source =
            *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::all), library);
        std::unique_ptr<VideoListModel> alone;
        std::unique_ptr<QWidget> window;
        VideoListModel* model = nullptr;
        if (layout) {
            models.defaults.set(QStringLiteral("libraryLayout"), QString::fromLatin1(layout));
            window = std::make_unique<QWidget>();
            window->resize(1190, 850);
            auto* page = new VideoListPage(models.env, source, window.get());
            page->resize(window->size());
            window->show();
            paint(*window);
            model = &page->model();
        } else {
            alone = std::make_unique<VideoListModel>(models.env, source.entries, source.collection,
                                                     nullptr, source.rowsFollowOrganization);
            model = alone.get();
        }

        int made = 0;
        bool turned = false;
        const Change changes[] = {
            {"one card added",
             [&] {
                 LibraryEntry entry = addedEntry(count_ + ++made);
                 entry.meta.id = entry.id = QStringLiteral("new%1").arg(made);
                 entry.added = Date::fromReferenceSeconds(800000000 + made);
                 library.upsert(entry);
             }},
            {"one card removed",
             [&] {
                 library.remove(QStringLiteral("new%1").arg(made));
                 made = std::max(made - 1, 0);
             }},
            {"100 reordered",
             [&] {
                 // The hundred newest turned round, and back the next time.
                 turned = !turned;
                 Library::Entries all = library.entries();
                 const int hundred = std::min(100, count_);
                 for (int k = 0; k < hundred; ++k) {
                     const QString id =
                         QStringLiteral("v%1").arg(count_ - 1 - k, 10, 10, QLatin1Char('0'));
                     const auto found = all.find(id);
                     if (found == all.end())
                         continue;
                     const int age = turned ? hundred - 1 - k : k;
                     found.value().added =
                         Date::fromReferenceSeconds(690000000 + count_ - 1 - age);
                 }
                 library.setEntries(std::move(all));
             }},
        };
        for (const Change& change : changes) {
            Costs reads, refreshes;
            std::vector<double> applies;
            for (int round = 0; round < rounds_; ++round) {
                change.make();
                const Cost read = measure([&] { (void)source.entries(); });
                const Cost refresh = measure([&] { model->refresh(); });
                reads.add(read);
                refreshes.add(refresh);
                applies.push_back(std::max(0.0, refresh.processor - read.processor));
                // The refresh the library's signal asked for finds nothing
                // new; the motion the change started plays out.
                settle();
                animations_.advance(std::chrono::milliseconds(1000));
                if (window)
                    paint(*window);
            }
            const Spread read = reads.processorSpread();
            const Spread refresh = refreshes.processorSpread();
            const Spread apply = spread(applies);
            std::printf("%s, %d videos, %s, %d rounds (processor, median / slowest)\n",
                        layout ? layout : "model alone", count_, change.name, rounds_);
            std::printf("  read %.2f / %.2f ms, refresh %.2f / %.2f ms, apply %.2f / %.2f ms\n",
                        read.median, read.slowest, refresh.median, refresh.slowest, apply.median,
                        apply.slowest);
        }
    }

private:
    const int count_;
    const int rounds_;
    orvane::testing::AnimationClock& animations_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int count = argc > 2 ? std::max(200, std::atoi(argv[2])) : 10000;
    orvane::testing::AnimationClock animations;
    Bench bench(count, rounds, animations);
    bench.run(nullptr);
    bench.run("grid");
    bench.run("list");
    std::printf("peak memory %ld KiB\n", peakKiB());
    return 0;
}
