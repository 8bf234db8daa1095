// One start of the application as far as its first video goes: a fresh
// process whose player loads libmpv on a worker as the application does,
// opens a library video whose stream the library holds, and reports where
// playback began, the toast, any place written to the library below the one
// it started with, and how many requests went to the engine.
// Usage: ResumeStartProbe <data folder> <key>
// Prints "start <seconds>", "toast <text>", "lowest <seconds>" (the lowest
// place written, or "none") and "resolves <count>" on one line each, then
// exits 0; 1 when the video never played.
#include "FakeEngineFolder.h"
#include "FixtureModelSetup.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/MpvLibrary.h"
#include "Player/MpvPlayer.h"
#include "Resolver/Engine.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>
#include <cstdio>
#include <optional>

using namespace orvane;

namespace {

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ResumeStartProbe <data folder> <key>\n");
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    const QString link = QString::fromLocal8Bit(argv[2]);

    QTemporaryDir scratch;
    const auto engine =
        Engine::create(orvane::testing::bundledEngineSetup(QStringLiteral(ORVANE_BUNDLE_DIR), scratch));
    Defaults defaults(data.filePath(QStringLiteral("defaults.json")));
    ResourceLoader loader;
    const auto dash = DASHSynth::create(loader);
    const auto hls = HLSRewriter::create(loader);
    Library library(data.filePath(QStringLiteral("Orvane")), Clock::system());

    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")});
    MpvPlayer& mpv = *player;
    std::optional<double> start;
    QObject::connect(&mpv, &Player::ticked, [&](double seconds) {
        if (!start && mpv.isPlaying())
            start = seconds;
    });
    PlayerModel model(library, std::move(player),
                      orvane::testing::fixtureModelSetup(Clock::system(), defaults, *engine, *dash, *hls));
    std::optional<double> lowest;
    QObject::connect(&library, &Library::entryChanged, [&](const QString& id) {
        if (const std::optional<LibraryEntry> entry = library.entry(id))
            if (!lowest || entry->position < *lowest)
                lowest = entry->position;
    });

    // As the application does from the moment a video is asked for.
    (void)QtConcurrent::run([] { MpvLibrary::load(); });
    bool opened = false;
    auto open = [](PlayerModel& model, QString link, bool& opened) -> QCoro::Task<> {
        auto opening = model.open(std::move(link));
        co_await opening;
        opened = true;
    };
    open(model, link, opened);
    if (!runUntil([&] { return opened && start.has_value(); }, 60000)) {
        std::fprintf(stderr, "never played: %s\n",
                     model.error().value_or(QString()).toUtf8().constData());
        return 1;
    }
    // Some playback on from the start, with saves due at once.
    const double from = *start;
    runUntil([&] { return model.currentTime() > from + 1; }, 10000);
    model.persistPosition();
    library.waitForWrites();
    std::printf("start %.17g\n", *start);
    std::printf("toast %s\n",
                model.toast() ? model.toast()->text.toUtf8().constData() : "");
    if (lowest)
        std::printf("lowest %.17g\n", *lowest);
    else
        std::printf("lowest none\n");
    int resolves = 0;
    for (const QString& line : Log::tail())
        resolves += line.contains(QStringLiteral(" engine request ")) ? 1 : 0;
    std::printf("resolves %d\n", resolves);
    std::fflush(stdout);
    return 0;
}
