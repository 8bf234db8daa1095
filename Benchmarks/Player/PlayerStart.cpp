// Measures how soon a video plays: from the player model's open of a
// loopback link to the first decoded frame, for the first link of a fresh
// engine (asked once the engine has warmed itself up, as a user clicks a
// moment after start) and for later links, each with its resolve's share;
// against the mpv command line resolving the same link with its own yt-dlp
// hook (`mpv --vo=null --ao=null --frames=1`), as a ratio in one run; and
// from open to playing for a downloaded file.
// Usage: PlayerStart [rounds] [cold-rounds]
#include "EngineWarmUp.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "MediaFixtures.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/MpvPlayer.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds[seconds.size() / 2];
}

// Runs the event loop until done holds; false after timeoutMs.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The seconds of the newest resolve, as the resolver logged it.
double lastResolveSeconds() {
    static const QRegularExpression resolved(QStringLiteral(" resolved .* in ([0-9.]+)s$"));
    const QStringList lines = orvane::Log::tail();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (const auto found = resolved.match(*line); found.hasMatch())
            return found.captured(1).toDouble();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace orvane;
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int coldRounds = argc > 2 ? std::atoi(argv[2]) : 3;

    const auto& media = fixtures::MediaFixtures::get();
    fixtures::FixtureServer server(media.dir());

    QTemporaryDir scratch;
    Engine::Setup setup;
    setup.candidates = {QStringLiteral(ORVANE_BUNDLE_ENGINE)};
    setup.overlayDir = scratch.filePath(QStringLiteral("overlay"));
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    const auto engine = Engine::create(setup);
    if (!engine->isAvailable()) {
        std::fprintf(stderr, "no engine in %s (build the bundle first)\n", ORVANE_BUNDLE_ENGINE);
        return 1;
    }
    benchmarks::EngineWarmUpLines warmUps;
    engine->start();

    Defaults defaults(scratch.filePath(QStringLiteral("defaults.json")));
    Library library(scratch.filePath(QStringLiteral("Orvane")), Clock::system());
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")});
    MpvPlayer& mpv = *player;
    PlayerModelSetup modelSetup;
    modelSetup.defaults = &defaults;
    modelSetup.engine = engine.get();
    modelSetup.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
        co_return std::vector<SkipSegment>{};
    };
    PlayerModel model(library, std::move(player), std::move(modelSetup));

    bool frame = false;
    QObject::connect(&mpv, &Player::ticked, [&](double) { frame = true; });

    // Each round opens a link of its own, so that every open resolves.
    const auto openLink = [&](int round) -> double {
        const QString link =
            QString::fromStdString(server.url("/progressive.mp4?round=" + std::to_string(round)));
        frame = false;
        QElapsedTimer timer;
        timer.start();
        model.open(link);
        if (!runUntil([&] { return frame || model.error(); }) || model.error()) {
            std::fprintf(stderr, "open failed: %s\n",
                         qPrintable(model.error().value_or(QStringLiteral("timed out"))));
            std::exit(1);
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    };
    if (!warmUps.waitForMore(0)) {
        std::fprintf(stderr, "the engine never finished its warm-up\n");
        return 1;
    }
    const double firstOpen = openLink(-1); // the engine's first resolve, mpv's first start
    const double firstResolve = lastResolveSeconds();

    std::vector<double> ours, resolves;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(openLink(i));
        resolves.push_back(lastResolveSeconds());
    }

    std::vector<double> theirs;
    for (int i = 0; i < coldRounds; ++i) {
        QProcess mpvProcess;
        QElapsedTimer timer;
        timer.start();
        mpvProcess.start(
            QStringLiteral("mpv"),
            {QStringLiteral("--no-config"), QStringLiteral("--vo=null"),
             QStringLiteral("--ao=null"), QStringLiteral("--frames=1"),
             QStringLiteral("--really-quiet"),
             QString::fromStdString(server.url("/progressive.mp4?cold=" + std::to_string(i)))});
        if (!mpvProcess.waitForFinished(120000) || mpvProcess.exitCode() != 0) {
            std::fprintf(stderr, "the mpv command line failed (is Debian's mpv installed?)\n");
            return 1;
        }
        theirs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }

    // A downloaded file: open to playing.
    LibraryEntry downloaded = *library.entry(*model.entryID());
    const QString downloadedID = QStringLiteral("downloaded.file");
    downloaded.id = downloadedID;
    downloaded.meta.id = downloadedID;
    downloaded.stream.reset();
    DownloadInfo file;
    file.path = QString::fromStdString(media.path("progressive").string());
    downloaded.download = file;
    library.upsert(downloaded);
    std::vector<double> local;
    for (int i = 0; i < rounds; ++i) {
        openLink(1000 + i); // another video in between, outside the timing
        frame = false;
        QElapsedTimer timer;
        timer.start();
        model.open(downloadedID);
        // The first tick of the new item: it is loaded and its playback began.
        if (!runUntil([&] { return frame && model.isPlaying(); })) {
            std::fprintf(stderr, "the downloaded file did not play\n");
            return 1;
        }
        local.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }

    const double ourMedian = median(ours);
    const double theirMedian = median(theirs);
    std::printf("first link of a fresh engine        open to first frame %9.2f ms, resolve %9.2f ms\n",
                firstOpen * 1e3, firstResolve * 1e3);
    std::printf("later links                  median open to first frame %9.2f ms, resolve %9.2f ms\n",
                ourMedian * 1e3, median(resolves) * 1e3);
    std::printf("open to first frame (warm engine)   median %9.2f ms\n", ourMedian * 1e3);
    std::printf("mpv command line with yt-dlp hook   median %9.2f ms\n", theirMedian * 1e3);
    std::printf("ratio                               %9.1fx (aim: at least 8x)\n",
                ourMedian > 0 ? theirMedian / ourMedian : 0.0);
    std::printf("downloaded file, open to playing    median %9.2f ms\n", median(local) * 1e3);
    return 0;
}
