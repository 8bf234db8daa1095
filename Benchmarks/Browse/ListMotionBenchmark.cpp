// A change of a long list with its animation on: the Up Next list of a
// library whose whole queue is [entries] videos, the last moved to the top
// (Play Next), and the keyed move that follows played frame by frame on the
// tests' animation clock. Prints the time of the change itself and of every
// frame's work on the window's thread (advancing the animations and
// repainting the list), the slowest frame first; the target is 8 ms a frame.
// Each figure is given as wall time and as the window thread's processor
// time, which a busy machine does not inflate.
// Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen ListMotionBenchmark [entries] [rounds]
#include "AnimationClock.h"
#include "FrameCosts.h"
#include "Collect/UpNextList.h"
#include "Collect/UpNextListView.h"
#include "Downloads/Downloads.h"
#include "FakePlayer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Shell/MotionRows.h"
#include "Shell/ViewEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace orvane;
using namespace orvane::benchmarks;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    orvane::testing::AnimationClock frames;
    QTemporaryDir folder;
    VirtualClock clock;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Library library(folder.filePath(QStringLiteral("Orvane")), clock);
    Library::Entries entries;
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        LibraryEntry entry = sampleEntry(i);
        ids.append(entry.id);
        entries.insert(entry.id, std::move(entry));
    }
    library.setEntries(std::move(entries));
    library.addToEnd(ids);
    PlayerModelSetup setup;
    setup.clock = &clock;
    setup.defaults = &defaults;
    PlayerModel model(library, std::make_unique<orvane::testing::FakePlayer>(), std::move(setup));
    ViewEnvironment env(model, library, clock, defaults);

    UpNextList list(env, UpNextList::Style::page);
    list.resize(1100, 700);
    list.show();
    QCoreApplication::processEvents();
    (void)list.grab();
    auto* moves = list.rows().findChild<KeyedRowMotion*>();
    if (!moves) {
        std::printf("the Up Next list has no keyed moves\n");
        return 1;
    }

    std::vector<double> changeWall, changeProcessor, frameWall, frameProcessor;
    int moved = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString last = library.org().upNext.back();
        const Cost change = measure([&] {
            library.playNext({last});
            orvane::testing::AnimationClock::settle();
            list.rows().viewport()->repaint();
        });
        changeWall.push_back(change.wall);
        changeProcessor.push_back(change.processor);
        moved = std::max(moved, moves->changingRows());
        while (moves->isRunning()) {
            const Cost frame = measure([&] {
                frames.advance(std::chrono::milliseconds(16));
                list.rows().viewport()->repaint();
            });
            frameWall.push_back(frame.wall);
            frameProcessor.push_back(frame.processor);
        }
    }
    const Spread changes = spread(changeWall);
    const Spread changesProcessor = spread(changeProcessor);
    const Spread framesWall = spread(frameWall);
    const Spread framesProcessor = spread(frameProcessor);
    std::printf("Up Next of %d entries, Play Next of the last, %d rounds, rows moved %d\n", count,
                rounds, moved);
    std::printf("  change: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms)\n",
                changes.slowest, changes.median, changesProcessor.slowest, changesProcessor.median);
    std::printf("  %zu frames: slowest %.2f ms, median %.2f ms (processor: %.2f ms, %.2f ms); "
                "target 8 ms\n",
                frameWall.size(), framesWall.slowest, framesWall.median, framesProcessor.slowest,
                framesProcessor.median);
    std::printf("peak memory %ld KiB\n", peakKiB());
    return framesProcessor.slowest <= 8 ? 0 : 2;
}
