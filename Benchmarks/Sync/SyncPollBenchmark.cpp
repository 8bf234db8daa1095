// The sync engine over a folder into which a phone wrote thousands of
// requests (and as many video records): the longest stretch the window's
// thread spends in one go while the polls answer them all, and the time of
// the first poll. A zero timer measures the stretches: it fires at every
// pass of the event loop, so the gap between two firings bounds any work
// done in between.
//
//   SyncPollBenchmark [requests]
#include "BenchmarkTiming.h"
#include "Downloads/Downloads.h"
#include "FakeEngineFolder.h"
#include "Library/Library.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Resolver/Engine.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    QTemporaryDir temp;
    VirtualClock clock;
    Defaults defaults(temp.filePath(QStringLiteral("defaults.json")));
    Library library(temp.filePath(QStringLiteral("Orvane")), clock);
    Downloads downloads(library, clock,
                        [](QString, Downloads::Quality, std::optional<double>,
                           std::optional<QString>) -> QCoro::Task<QString> { co_return QString(); });
    orvane::testing::FakeEngineFolder engineFolder;
    const std::shared_ptr<Engine> resolver =
        Engine::create(engineFolder.engineSetup(&clock, nullptr));
    const sync::SyncFolder folder(temp.filePath(QStringLiteral("Sync")).toStdString());
    std::filesystem::create_directories(folder.root());
    folder.create();

    // What the phone wrote: send requests and video records whose files
    // never arrived.
    for (int i = 0; i < count; ++i) {
        sync::SyncRequest request;
        request.id = *sync::Uuid::parse(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
        request.kind = sync::SyncRequest::Kind::send;
        request.device = "phone-1";
        request.deviceName = "Phone";
        request.created = SyncTimes::toSyncTime(clock.now());
        writeFile(folder.requestFile(request.id), sync::SyncIO::encode(json::encode(request)));
        sync::SyncVideo video;
        video.id = "video" + std::to_string(i);
        video.title = "A video";
        video.file = video.id + ".mp4";
        video.codec = "avc1";
        writeFile(folder.metaFile(video.id), sync::SyncIO::encode(json::encode(video)));
    }

    SyncSetup setup;
    setup.clock = &clock;
    setup.defaults = &defaults;
    setup.engine = resolver.get();
    Sync engine(library, downloads, folder, setup);

    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.nsecsElapsed());
        sinceLast.restart();
    });

    const auto answered = [&] { return sync::SyncIO::jsonFiles(folder.status()).size(); };
    QElapsedTimer whole;
    whole.start();
    sinceLast.start();
    pass.start();
    double firstPoll = 0;
    int polls = 0;
    while (answered() < static_cast<std::size_t>(count) && polls < count) {
        QElapsedTimer one;
        one.start();
        const std::uint64_t asked = engine.tick();
        while (!engine.polled(asked))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (polls++ == 0)
            firstPoll = static_cast<double>(one.nsecsElapsed()) / 1e6;
    }
    pass.stop();
    std::printf("%d requests and %d records: %d polls in %.0f ms, the first %.1f ms; "
                "longest window-thread stretch %.1f ms; peak memory %ld KiB\n",
                count, count, polls, static_cast<double>(whole.nsecsElapsed()) / 1e6, firstPoll,
                static_cast<double>(longest) / 1e6, peakKiB());
    return 0;
}
