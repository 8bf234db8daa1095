// Measures the warm round trip of the resolver engine through Engine: the
// "version" op and a "resolve" of a loopback MP4 link, against a cold
// `yt-dlp -J` process on the same link, and prints the ratio.
// Usage: EngineRoundTrip [version-rounds] [resolve-rounds] [cold-rounds]
#include "FixtureServer.h"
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

struct Timing {
    double median = 0;
    double best = 0;
};

Timing summarise(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front()};
}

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
    std::printf("%-28s median %9.2f ms   best %9.2f ms\n", what, timing.median * 1e3,
                timing.best * 1e3);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int versionRounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const int resolveRounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int coldRounds = argc > 3 ? std::atoi(argv[3]) : 5;

    const auto& media = orvane::fixtures::MediaFixtures::get();
    orvane::fixtures::FixtureServer server(media.dir());
    const std::string link = server.url("/progressive.mp4");

    QTemporaryDir scratch;
    orvane::Engine::Setup setup;
    setup.candidates = {QStringLiteral(ORVANE_BUNDLE_ENGINE)};
    setup.overlayDir = scratch.filePath(QStringLiteral("overlay"));
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    const auto engine = orvane::Engine::create(setup);
    if (!engine->isAvailable()) {
        std::fprintf(stderr, "no engine in %s (build the bundle first)\n", ORVANE_BUNDLE_ENGINE);
        return 1;
    }

    auto ask = [&](orvane::json::Value payload) {
        return QCoro::waitFor(engine->request(std::move(payload)));
    };
    QElapsedTimer startup;
    startup.start();
    engine->start();
    ask({{"op", "version"}});
    std::printf("engine start to first reply   %9.2f ms\n", startup.nsecsElapsed() / 1e6);
    ask({{"op", "resolve"}, {"url", link}}); // warms the extractor

    const Timing version = measure(versionRounds, [&] { ask({{"op", "version"}}); });
    const Timing resolve = measure(resolveRounds, [&] { ask({{"op", "resolve"}, {"url", link}}); });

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

    print("warm \"version\" round trip", version);
    print("warm \"resolve\" round trip", resolve);
    print("cold yt-dlp -J process", coldResolve);
    std::printf("cold / warm resolve (median)  %9.1f x\n", coldResolve.median / resolve.median);
    engine->stop();
    return 0;
}
