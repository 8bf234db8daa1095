/*
 * Builds the real library, stream adapters and download manager around a fake engine and a virtual
 * clock, and hands them to a PlayerModel. SetUp() makes everything but the model; a test gets that
 * from makeModel(), directly or through playStored(). The model borrows these parts by plain
 * pointer, so they have to outlive it. Work posted to the event loop runs only while settle() or
 * another wait spins it.
 */
#include "ModelFixture.h"

#include "EngineReplies.h"
#include "OpenToTheEnd.h"

#include <QElapsedTimer>

namespace orvane::testing {

void ModelFixture::SetUp() {
    EngineFixture::SetUp();
    makeEngine();
    library = std::make_unique<Library>(root.filePath(QStringLiteral("Orvane")), clock);
    loader = std::make_unique<ResourceLoader>();
    // A constant start budget for both adapters, so it does not depend on what a test has measured
    // or stored.
    dash = DASHSynth::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
    hls = HLSRewriter::create(*loader, {.startBudget = [] {
        return 3000000;
    }});
    DownloadJob::Options options;
    options.engine = engine.get();
    options.dash = dash.get();
    downloadJob = DownloadJob::create(options);
    // The job and the manager need each other: the job exists first, the manager takes its seam,
    // and attach() closes the circle.
    downloads = std::make_unique<Downloads>(*library, clock, downloadJob->seam());
    downloadJob->attach(*downloads);
    Downloads::Sources sources;
    sources.engine = engine.get();
    sources.dash = dash.get();
    downloads->setSources(std::move(sources));
}

void ModelFixture::TearDown() {
    // The model goes first because it points at the downloads; the last pass of the event loop
    // runs while the library and the engine still exist.
    model.reset();
    downloads.reset();
    settle(0);
}

PlayerModel& ModelFixture::makeModel() {
    auto player = std::make_unique<FakePlayer>();
    // Kept before ownership moves to the model. The other overload leaves fake untouched, so it is
    // of use only with a model made here.
    fake = player.get();
    return makeModel(std::move(player));
}

PlayerModel& ModelFixture::makeModel(std::unique_ptr<Player> player) {
    PlayerModelSetup setup;
    setup.clock = &clock;
    setup.defaults = defaults.get();
    setup.engine = engine.get();
    setup.dash = dash.get();
    setup.hls = hls.get();
    setup.downloads = downloads.get();
    setup.clipboardText = [this] {
        return clipboard;
    };
    setup.alert = [this] {
        ++alerts;
    };
    setup.skipSegments = [this](QString id) -> QCoro::Task<std::vector<SkipSegment>> {
        skipSegmentRequests.push_back(id);
        // Copied before the wait, so a test may set the next answer while this one is still under
        // way.
        const std::vector<SkipSegment> answer = skipSegmentsAnswer;
        if (skipSegmentsDelay.count() > 0) {
            auto waiting = clock.sleep(skipSegmentsDelay);
            co_await waiting;
        }
        co_return answer;
    };
    // The new model is built before the assignment destroys the old one; a test that must not have
    // both at once resets model first.
    model = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
    return *model;
}

void ModelFixture::openAndWait(const QString& link) {
    EXPECT_TRUE(openToTheEnd(*model, link)) << "open never ended";
    settle();
}

// Counts real time, not the virtual clock. The loop body comes first, so 0 still gives one pass.
void ModelFixture::settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

void ModelFixture::advance(std::chrono::milliseconds step) {
    clock.advance(step);
    settle(0);
}

void ModelFixture::resolveTo(const json::Value& info) {
    answer("resolve", json::Value{{"result", info}});
}

void ModelFixture::resolveFails(const QString& message) {
    answer("resolve", json::Value{{"error", message.toStdString()}});
}

// The expiry is cast to a whole number because std::to_string would write a double with decimals.
json::Value ModelFixture::mainSiteHLS(const QString& id, double duration, const QString& address,
                                      double expiresUnix) {
    // The site's manifests name their expiry in the path.
    const std::string manifest = address.toStdString() + "?hls_variant=1&expire/" +
                                 std::to_string(static_cast<long long>(expiresUnix));
    json::Value info = hlsVideoReplyAt(manifest, id, QStringLiteral("Video ") + id, duration);
    info["chapters"] =
        json::Value::array({{{"start_time", 0}, {"end_time", 30}, {"title", "Intro"}},
                            {{"start_time", 30}, {"end_time", duration}, {"title", "Main part"}}});
    return info;
}

// The entry returned is a copy of what was stored: a test that changes it has to upsert it again.
// The expiry counts from the virtual clock.
LibraryEntry ModelFixture::storedEntry(const QString& id, double duration, double position,
                                       std::optional<double> streamLifetime) {
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("Stored ") + id;
    meta.duration = duration;
    LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
    entry.position = position;
    // Known to have no captions: starting it needs no fresh resolve.
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    if (streamLifetime) {
        StreamRef stream;
        stream.url = QStringLiteral("https://media.example/") + id + QStringLiteral(".mp4");
        stream.expires = clock.now().addingSeconds(*streamLifetime);
        entry.stream = stream;
    }
    library->upsert(entry);
    return entry;
}

PlayerModel& ModelFixture::playStored(const QString& id, double duration,
                                      const std::vector<Chapter>& chapters, bool live) {
    PlayerModel& m = model ? *model : makeModel();
    storedEntry(id, duration, 0, 3600);
    // Chapters and the live mark are stored before the open, so the model finds them when it loads
    // the entry.
    library->update(id, true, [&](LibraryEntry& entry) {
        entry.meta.chapters = chapters;
        entry.live = live ? std::optional<bool>(true) : std::nullopt;
    });
    openAndWait(id);
    fake->becomeReady();
    settle();
    return m;
}

} // namespace orvane::testing
