// The Home page as the window first shows it, for an empty library, for
// 10,000 videos (the start-up benchmark's mix), and for 10,000 videos with
// Watch Later and six collections: processor and wall time on the window's
// thread to build the page and paint it once, the card widgets that exist
// then, one change of a shown entry, and a shelf scrolled to its end in
// 40-pixel steps, one painted frame each.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen HomeBenchmark [rounds]
#include "Browse/HomePage.h"
#include "Browse/VideoCard.h"
#include "BenchmarkModels.h"
#include "FrameCosts.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

constexpr int videos = 10000;

// A sample entry part watched, every fourth one finished, every third not
// started, as the start-up benchmark's.
LibraryEntry libraryEntry(int i) {
    LibraryEntry entry = sampleEntry(i);
    entry.meta.thumbnail =
        QStringLiteral("https://i.example/vi/%1/hqdefault.jpg").arg(entry.meta.id);
    entry.position = i % 500;
    entry.finished = i % 4 == 0;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    if (i % 3 == 0)
        entry.unstarted = true;
    return entry;
}

struct Case {
    const char* name;
    int entries;
    int collections; // besides Watch Later, which gets as many videos as each
};

class Bench {
public:
    void run(const Case& c, int rounds) {
        Library::Entries entries;
        for (int i = 0; i < c.entries; ++i) {
            LibraryEntry entry = libraryEntry(i);
            entries.insert(entry.id, std::move(entry));
        }
        BenchmarkModels models(std::move(entries));
        Library& library = models.library;
        ViewEnvironment& env = models.env;
        if (c.collections > 0) {
            const int each = c.entries / (c.collections + 1);
            const auto idsFrom = [each](int first) {
                QStringList ids;
                for (int i = first; i < first + each; ++i)
                    ids.append(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')));
                return ids;
            };
            library.addToCollection(idsFrom(0), Library::watchLaterID());
            for (int k = 1; k <= c.collections; ++k)
                library.addToCollection(
                    idsFrom(k * each),
                    library.createCollection(QStringLiteral("Collection %1").arg(k)));
        }
        // The page area of a 1440-point window beside a 250-point sidebar,
        // in a window that is already on screen, as the main window is.
        const QSize area(1190, 850);
        QWidget window;
        window.resize(area);
        window.show();
        paint(window);
        Costs first;
        qsizetype cards = 0;
        // The first round also pays for what the process does once (fonts,
        // style, glyph caches); it is not counted.
        for (int round = -1; round < rounds; ++round) {
            std::unique_ptr<HomePage> page;
            const Cost cost = measure([&] {
                page = std::make_unique<HomePage>(env, &window);
                page->resize(area);
                page->show();
                paint(window);
            });
            if (round >= 0)
                first.add(cost);
            cards = page->findChildren<VideoCard*>().size();
        }

        HomePage page(env, &window);
        page.resize(area);
        page.show();
        paint(window);
        Costs change;
        if (c.entries > 0) {
            const QString shown = library.continueWatching().front().id;
            for (int round = 0; round < rounds; ++round)
                change.add(measure([&] {
                    library.update(shown, false, [&](LibraryEntry& e) { e.position += 1; });
                    paint(window);
                }));
        }
        Costs scroll;
        if (auto* row = page.findChild<QScrollArea*>(QStringLiteral("shelfRow"))) {
            QScrollBar& bar = *row->horizontalScrollBar();
            while (bar.value() < bar.maximum())
                scroll.add(measure([&] {
                    bar.setValue(bar.value() + 40);
                    paint(window);
                }));
        }
        const Spread build = first.processorSpread();
        std::printf("%-34s %8.1f %8.1f %6lld %9.2f %9.2f %9.2f\n", c.name, build.median,
                    first.wallSpread().median, static_cast<long long>(cards),
                    change.processorSpread().median, scroll.processorSpread().median,
                    scroll.processorSpread().slowest);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("median of %d rounds; processor (cpu) and wall milliseconds on the window's "
                "thread\n",
                rounds);
    std::printf("%-34s %8s %8s %6s %9s %9s %9s\n", "library", "show cpu", "wall", "cards", "change",
                "scroll", "slowest");
    Bench bench;
    for (const Case& c : {Case{"empty", 0, 0}, Case{"10,000 videos", videos, 0},
                          Case{"10,000 videos, 7 collections", videos, 6}})
        bench.run(c, rounds);
    return 0;
}
