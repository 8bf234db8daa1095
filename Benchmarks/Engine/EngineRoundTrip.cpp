// Measures the round trip of the resolver engine through Engine: the first
// "resolve" of a loopback MP4 link by a fresh engine (asked at its ready
// line, and asked once it has warmed its extractors), then the warm
// "version" op and "resolve", against a cold `yt-dlp -J` process on the same
// link, and prints the ratio.
// Usage: EngineRoundTrip [version-rounds] [resolve-rounds] [cold-rounds] [fresh-rounds]
#include "FixtureServer.h"
#include "EngineWarmUp.h"
#include "MediaFixtures.h"
#include "Resolver/Engine.h"
#include "Resolver/SpawnedChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Both figures are in seconds; print turns them into milliseconds.
struct Timing {
    double median = 0;
    double best = 0;
};

// Sorts its own copy, so the caller's order is kept. There must be at least one value. With an
// even number the upper of the two middle ones is taken: of 4 values, index 2, the third smallest.
Timing summarise(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front()};
}

// Times each round by itself rather than the whole loop, which is what makes a median possible.
// The rounds must be at least 1 for summarise.
template <class Run> Timing measure(int rounds, const Run& run) {
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return summarise(std::move(seconds));
}

void print(const char* what, const Timing& timing) {
    std::printf("%-40s median %9.2f ms   best %9.2f ms\n", what, timing.median * 1e3,
                timing.best * 1e3);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int versionRounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const int resolveRounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int coldRounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const int freshRounds = argc > 4 ? std::atoi(argv[4]) : 3;

    const auto& media = orvane::fixtures::MediaFixtures::get();
    orvane::fixtures::FixtureServer server(media.dir());
    const std::string link = server.url("/progressive.mp4");

    QTemporaryDir scratch;
    // The overlay, home and temporary folders all lie in the scratch folder, which is removed at
    // the end.
    orvane::Engine::Setup setup;
    setup.candidates = {QStringLiteral(ORVANE_BUNDLE_ENGINE)};
    setup.overlayDir = scratch.filePath(QStringLiteral("overlay"));
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    // This engine is made only to ask whether the bundle holds one, so a missing bundle ends the
    // run before anything is timed.
    if (!orvane::Engine::create(setup)->isAvailable()) {
        std::fprintf(stderr, "no engine in %s (build the bundle first)\n", ORVANE_BUNDLE_ENGINE);
        return 1;
    }
    // Makes a blocking call out of the engine's asynchronous request: waitFor runs the event loop
    // until the reply is there. The returned function holds the engine by reference and must not
    // outlive it.
    const auto askOf = [](orvane::Engine& engine) {
        return [&engine](orvane::json::Value payload) {
            return QCoro::waitFor(engine.request(std::move(payload)));
        };
    };
    const auto timed = [](const auto& run) {
        QElapsedTimer timer;
        timer.start();
        run();
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    };

    // Fresh engines: the first link a user opens, right at start (as a link
    // given on the command line is) and a moment later (a link clicked).
    std::vector<double> startUp, atReady, onceWarm;
    orvane::benchmarks::EngineWarmUpLines warmUps;
    for (int round = 0; round < freshRounds; ++round) {
        // Each round uses two new engines, one asked at once and one after its warm-up, so that
        // neither profits from the other's first resolve.
        for (const bool waitForWarm : {false, true}) {
            const auto fresh = orvane::Engine::create(setup);
            const auto ask = askOf(*fresh);
            // The query makes the address differ from round to round, as in
            // /progressive.mp4?fresh=0 and then ?fresh=1.
            const std::string firstLink = link + "?fresh=" + std::to_string(round);
            // Counted before the start, so that a warm-up line arriving during the version request
            // still counts as new.
            const int warmed = warmUps.count();
            // The version reply shows that the engine is answering, which keeps its start out of
            // the resolve timed next.
            startUp.push_back(timed([&] {
                fresh->start();
                ask({{"op", "version"}});
            }));
            // The wait lies between the two timed blocks and so enters neither figure.
            if (waitForWarm && !warmUps.waitForMore(warmed)) {
                std::fprintf(stderr, "the engine never finished its warm-up\n");
                return 1;
            }
            (waitForWarm ? onceWarm : atReady)
                .push_back(timed([&] { ask({{"op", "resolve"}, {"url", firstLink}}); }));
            // Stopped before the next engine starts, so that two do not compete for the processor.
            fresh->stop();
        }
    }

    // One engine serves all the warm rounds. Its start and its first two requests are made here,
    // untimed, so that the figures below hold repeated requests only.
    const auto engine = orvane::Engine::create(setup);
    const auto ask = askOf(*engine);
    engine->start();
    ask({{"op", "version"}});
    ask({{"op", "resolve"}, {"url", link}}); // the extractor's first run

    const Timing version = measure(versionRounds, [&] { ask({{"op", "version"}}); });
    const Timing resolve = measure(resolveRounds, [&] { ask({{"op", "resolve"}, {"url", link}}); });

    // Python runs isolated from the user's own packages and PYTHON variables (-I) and writes no
    // bytecode (-B). Each round is a new process, so interpreter start and imports are part of its
    // time.
    orvane::ChildCommand cold;
    cold.executable = QStringLiteral("/usr/bin/python3");
    cold.arguments = {QStringLiteral("-I"),     QStringLiteral("-B"), QStringLiteral("-m"),
                      QStringLiteral("yt_dlp"), QStringLiteral("-J"), QString::fromStdString(link)};
    cold.environment = {QStringLiteral("HOME=") + scratch.path(),
                        QStringLiteral("PATH=/usr/bin:/bin"),
                        QStringLiteral("TMPDIR=") + scratch.path()};
    const Timing coldResolve = measure(coldRounds, [&] {
        if (orvane::runToEnd(cold).status != 0)
            std::fprintf(stderr, "yt-dlp -J failed\n");
    });

    print("engine start to first reply", summarise(startUp));
    print("fresh engine: first resolve at ready", summarise(atReady));
    print("fresh engine: first resolve once warm", summarise(onceWarm));
    print("warm \"version\" round trip", version);
    print("warm \"resolve\" round trip", resolve);
    print("cold yt-dlp -J process", coldResolve);
    // A cold median of 900 ms against a warm one of 30 ms prints 30.0 x.
    std::printf("cold / warm resolve (median)             %9.1f x\n",
                coldResolve.median / resolve.median);
    // A value near 1 means that after the warm-up the first link costs hardly more than a repeated
    // one.
    std::printf("first once warm / warm resolve (median)  %9.1f x\n",
                summarise(onceWarm).median / resolve.median);
    engine->stop();
    return 0;
}
