/*
 * Builds a complete player model around a fake player and a virtual clock, then offers helpers to
 * store and open videos and to show a view in a host window. The constructor wires the parts from
 * the bottom up, as each takes references or pointers to earlier ones, and the destructor takes
 * the window down before the model. Time in the model moves through advance(), while settle()
 * spends real time running the event loop.
 */
#include "ContentFixture.h"

#include "FixtureModelSetup.h"
#include "TaskOutcome.h"

#include <QElapsedTimer>
#include <QVBoxLayout>

namespace orvane::testing {

ContentFixture::ContentFixture() {
    defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
    engine = Engine::create(engineSetup(&clock, defaults.get()));
    library = std::make_unique<Library>(root.filePath(QStringLiteral("Orvane")), clock);
    loader = std::make_unique<ResourceLoader>();
    dash = DASHSynth::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
    hls = HLSRewriter::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
    auto player = std::make_unique<FakePlayer>();
    // Kept before the move: the model takes ownership, and tests still need to reach the player.
    fake = player.get();
    PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
    model = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
    env = std::make_unique<ViewEnvironment>(*model, *library, clock, *defaults);
    window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("host"));
}

ContentFixture::~ContentFixture() {
    // Hosted views go with the window, while the model they use is still alive. Each settle(0)
    // runs work left behind by the step before it.
    window.reset();
    settle(0);
    model.reset();
    settle(0);
}

void ContentFixture::settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The body runs before the time is checked, so settle(0) still makes one pass over the events.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

void ContentFixture::advance(std::chrono::milliseconds step) {
    clock.advance(step);
    settle(0);
}

void ContentFixture::storeVideo(const QString& id, const QString& title) {
    VideoMeta meta;
    meta.id = id;
    meta.title = title;
    meta.duration = 600;
    LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    StreamRef stream;
    stream.url = QStringLiteral("https://media.example/") + id + QStringLiteral(".mp4");
    // Counted on the virtual clock, so the stream stays valid until a test advances it by an hour.
    stream.expires = clock.now().addingSeconds(3600);
    entry.stream = stream;
    library->upsert(entry);
}

void ContentFixture::loadVideo(const QString& id, const QString& title) {
    storeVideo(id, title);
    auto opening = model->open(id);
    // On failure this returns from the helper only; the calling test carries on.
    ASSERT_TRUE(waitUntil([&] { return model->meta().has_value(); })) << "the video never loaded";
    settle();
}

void ContentFixture::host(QWidget& view, QSize size) {
    // The window takes one layout, so call this once per test. Adding the view makes the window
    // its parent and owner, so it must be created with new.
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&view);
    window->resize(size);
    window->show();
    settle();
}

} // namespace orvane::testing
