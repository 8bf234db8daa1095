// Changes of the library's card grids with their animation on, at 10,000
// videos (or the count given): All Videos in the grid layout and the Home
// page, each taking a card that comes in (a new video), one that goes out
// (a video in sight removed) and 100 reordered (the hundred newest turned
// round). Each change is made, then played frame by frame on the tests'
// animation clock until every card has come, gone and moved. Prints the
// time of the change itself and of every frame's work on the window's
// thread (advancing the animations and painting the window), as wall time
// and as the window thread's processor time; the target is 8 ms a frame.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen GridMotionBenchmark [rounds] [entries]
#include "AnimationClock.h"
#include "BenchmarkModels.h"
#include "Browse/HomePage.h"
#include "Browse/VideoListPage.h"
#include "FrameCosts.h"
#include "Player/WindowState.h"
#include "Shell/Motion.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

// Counts the paint events the widgets of the process get.
class PaintCount : public QObject {
public:
    PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++count;
        return false;
    }
};

// A sample entry part watched, so that it is on Continue Watching as well.
LibraryEntry watchedEntry(int i) {
    LibraryEntry entry = sampleEntry(i);
    entry.position = 60 + i % 200;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    entry.lastWatched = Date::fromReferenceSeconds(700000000 + i);
    return entry;
}

struct Figures {
    Costs changes, frames;
};

struct Change {
    const char* name;
    std::function<void()> make;
};

class Bench {
public:
    Bench(int count, int rounds, orvane::testing::AnimationClock& animations)
        : count_(count), rounds_(rounds), animations_(animations) {}

    // Runs every change on the view made by makeView, rounds times.
    void run(const char* what, const std::function<QWidget*(QWidget& window)>& makeView) {
        Library::Entries entries;
        for (int i = 0; i < count_; ++i) {
            LibraryEntry entry = watchedEntry(i);
            entries.insert(entry.id, std::move(entry));
        }
        BenchmarkModels models(std::move(entries));
        models.defaults.set(QStringLiteral("libraryLayout"), QStringLiteral("grid"));
        Library& library = models.library;
        env_ = &models.env;
        // The page area of a 1440-point window beside a 250-point sidebar.
        const QSize area(1190, 850);
        QWidget window;
        window.resize(area);
        window.show();
        QWidget* view = makeView(window);
        view->resize(area);
        view->show();
        paint(window);
        playOut(nullptr);

        int made = 0;
        bool turned = false;
        const auto newest = [&](int k) {
            // The newest videos, watched and added last.
            return QStringLiteral("v%1").arg(count_ - 1 - k, 10, 10, QLatin1Char('0'));
        };
        const Change changes[] = {
            {"a card comes in",
             [&] {
                 LibraryEntry entry = watchedEntry(count_ + ++made);
                 entry.meta.id = entry.id = QStringLiteral("new%1").arg(made);
                 entry.added = Date::fromReferenceSeconds(800000000 + made);
                 entry.lastWatched = Date::fromReferenceSeconds(800000000 + made);
                 library.upsert(entry);
             }},
            {"a card goes out",
             [&] {
                 // The newest that came in goes again.
                 library.remove(QStringLiteral("new%1").arg(made));
                 made = std::max(made - 1, 0);
             }},
            {"100 reordered",
             [&] {
                 // The hundred newest turned round, and back the next time,
                 // in one library change.
                 turned = !turned;
                 Library::Entries all = library.entries();
                 const int hundred = std::min(100, count_);
                 for (int k = 0; k < hundred; ++k) {
                     const auto found = all.find(newest(k));
                     if (found == all.end())
                         continue;
                     const int age = turned ? hundred - 1 - k : k;
                     const int place = count_ - 1 - age;
                     found.value().added = Date::fromReferenceSeconds(690000000 + place);
                     found.value().lastWatched = Date::fromReferenceSeconds(700000000 + place);
                 }
                 library.setEntries(std::move(all));
             }},
        };
        {
            // For comparison: frames with nothing changing.
            Figures figures;
            for (int round = 0; round < rounds_; ++round)
                playOut(&figures.frames);
            print(what, "nothing changing", figures);
        }
        for (const Change& change : changes) {
            Figures figures;
            for (int round = 0; round < rounds_; ++round) {
                figures.changes.add(measure([&] {
                    change.make();
                    orvane::testing::AnimationClock::settle();
                    paint(window);
                }));
                playOut(&figures.frames);
            }
            print(what, change.name, figures);
        }
        delete view;
        env_ = nullptr;
    }

    double slowestFrame() const { return slowest_; }
    // The models' environment, while a run makes its view.
    const ViewEnvironment& env() const { return *env_; }

private:
    // Plays the running change to its end, one frame at a time; the frames
    // are timed into costs when given.
    void playOut(Costs* costs) {
        // The longest of the changes: the quick spring.
        const auto longest = Motion::quick().duration + std::chrono::milliseconds(48);
        for (auto at = std::chrono::milliseconds(0); at < longest;
             at += std::chrono::milliseconds(16)) {
            const int paintedBefore = paints_.count;
            const Cost frame = measure([&] {
                // The animations advance, and the window repaints what
                // they changed, as on screen.
                animations_.advance(std::chrono::milliseconds(16));
                QCoreApplication::processEvents();
            });
            if (costs)
                painted_ += paints_.count - paintedBefore;
            if (costs && frame.processor > slowestInPrint_) {
                slowestInPrint_ = frame.processor;
                slowestAt_ = at + std::chrono::milliseconds(16);
            }
            if (costs)
                costs->add(frame);

        }
    }

    void print(const char* what, const char* change, const Figures& figures) {
        const Spread changes = figures.changes.wallSpread();
        const Spread changesProcessor = figures.changes.processorSpread();
        const Spread frames = figures.frames.wallSpread();
        const Spread framesProcessor = figures.frames.processorSpread();
        slowest_ = std::max(slowest_, framesProcessor.slowest);
        const int painted = std::exchange(painted_, 0);
        slowestInPrint_ = 0;
        std::printf("%s of %d videos, %s, %d rounds\n", what, count_, change, rounds_);
        std::printf("  change: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms)\n",
                    changes.slowest, changes.median, changesProcessor.slowest,
                    changesProcessor.median);
        std::printf("  %zu frames: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms); "
                    "target 8 ms; %d widgets painted; the slowest %lld ms into the change\n",
                    figures.frames.size(), frames.slowest, frames.median, framesProcessor.slowest,
                    framesProcessor.median, painted, static_cast<long long>(slowestAt_.count()));
    }

    const int count_;
    const int rounds_;
    orvane::testing::AnimationClock& animations_;
    PaintCount paints_;
    int painted_ = 0; // widgets painted in the timed frames of one print
    double slowestInPrint_ = 0;
    std::chrono::milliseconds slowestAt_{0};
    const ViewEnvironment* env_ = nullptr;
    double slowest_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(200, std::atoi(argv[2])) : 10000;
    orvane::testing::AnimationClock animations;
    Bench bench(count, rounds, animations);
    bench.run("All Videos", [&bench](QWidget& window) -> QWidget* {
        return new VideoListPage(bench.env(),
                                 *VideoListSource::of(LibraryPage::of(LibraryPage::Kind::all),
                                                      bench.env().library),
                                 &window);
    });
    bench.run("Home", [&bench](QWidget& window) -> QWidget* {
        return new HomePage(bench.env(), &window);
    });
    std::printf("peak memory %ld KiB\n", peakKiB());
    return bench.slowestFrame() <= 8 ? 0 : 2;
}
