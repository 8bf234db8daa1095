/*
 * Builds the application from parts the fixture owns and drives it by running the Qt event loop by
 * hand. SetUp makes the parts that do not depend on a test's arguments; makeApp joins them into
 * the application and keeps plain pointers to the library, model and fake player inside it. Those
 * pointers are null until makeApp has run, so playStored needs it first. Two kinds of time are in
 * play: advance moves the virtual clock, while settle spends real milliseconds.
 */
#include "ShellFixture.h"

#include "TaskOutcome.h"

#include <QApplication>
#include <QElapsedTimer>

namespace orvane::testing {

void ShellFixture::SetUp() {
    ASSERT_TRUE(root.isValid());
    defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
    engine = Engine::create(engineFolder.engineSetup(&clock, defaults.get()));
    loader = std::make_unique<ResourceLoader>();
    dash = DASHSynth::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
    hls = HLSRewriter::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
}

void ShellFixture::TearDown() {
    // The application goes first because it was given plain pointers to the clock, defaults,
    // engine and stream parts.
    app.reset();
    settle(0);
}

OrvaneApp& ShellFixture::makeApp(QStringList arguments, QString bundleIdentifier) {
    OrvaneAppSetup setup;
    arguments.prepend(QStringLiteral("/bundle/bin/orvane"));
    setup.arguments.all = arguments;
    setup.environment = [](const QString&) -> std::optional<QString> {
        return std::nullopt;
    };
    setup.library = std::make_unique<Library>(root.filePath(QStringLiteral("Orvane")), clock);
    library = setup.library.get();
    // With the real player fake stays null, and playStored, which uses fake, cannot be called.
    if (!realPlayer) {
        auto player = std::make_unique<FakePlayer>();
        fake = player.get();
        setup.player = std::move(player);
    }
    setup.model.clock = &clock;
    setup.model.defaults = defaults.get();
    setup.model.engine = engine.get();
    setup.model.dash = dash.get();
    setup.model.hls = hls.get();
    setup.model.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
        co_return std::vector<SkipSegment>{};
    };
    setup.desktop = &desktop;
    setup.bundleIdentifier = bundleIdentifier;
    setup.mediaControls = false;
    // No desktop portal unless a test brings its own bus.
    setup.desktopBus = desktopBus.value_or(QDBusConnection(QStringLiteral("orvane-no-bus")));
    app = std::make_unique<OrvaneApp>(std::move(setup));
    model = &app->model();
    return *app;
}

void ShellFixture::playStored(const QString& id, double duration,
                              const std::vector<Chapter>& chapters) {
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("Stored ") + id;
    meta.channel = QStringLiteral("Channel");
    meta.duration = duration;
    meta.chapters = chapters;
    LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    StreamRef stream;
    stream.url = QStringLiteral("https://media.example/") + id + QStringLiteral(".mp4");
    stream.expires = clock.now().addingSeconds(3600);
    entry.stream = stream;
    library->upsert(entry);
    bool done = false;
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would stay in the closure object.
    auto run = [](PlayerModel* m, QString link, bool* done) -> QCoro::Task<> {
        auto opening = m->open(link);
        co_await opening;
        *done = true;
    };
    run(model, id, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Set before becomeReady, so the length is in place when the player reports ready.
    fake->duration = duration;
    fake->becomeReady();
    settle();
}

// The loop tests the time after a pass, so settle(0) still processes events once.
void ShellFixture::settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

void ShellFixture::advance(std::chrono::milliseconds step) {
    clock.advance(step);
    settle(0);
}

std::optional<int> ShellFixture::enginePid() const {
    const auto launches = engineFolder.records(QStringLiteral("launches.jsonl"));
    if (launches.empty())
        return std::nullopt;
    // After several launches this is the latest one's process.
    return launches.back()["pid"].get<int>();
}

} // namespace orvane::testing
