// The resume point of another site's video whose page names no length,
// through the real engine (Debian's yt-dlp on a page of the loopback server)
// and libmpv, across a quit and a new start of the application: the next
// open of the same link resumes five seconds before where the user left,
// says so, and never writes an earlier place before playback gets there.
#include "EngineFixture.h"
#include "FakeEngineFolder.h"
#include "FixtureModelSetup.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "LongVideo.h"
#include "MediaFixtures.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/MpvPlayer.h"
#include "Resolver/Engine.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

class EngineResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        engine = Engine::create(bundledEngineSetup(QStringLiteral(ORVANE_BUNDLE_DIR), root));
        ASSERT_TRUE(engine->isAvailable());
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        dash = DASHSynth::create(loader);
        hls = HLSRewriter::create(loader);
        openLibrary();
    }
    void TearDown() override {
        model.reset();
        QCoreApplication::processEvents();
    }

    // The library as a start of the application reads it.
    void openLibrary() {
        library.reset();
        library = std::make_unique<Library>(root.filePath(QStringLiteral("Orvane")), clock);
    }
    // A model on libmpv and the real engine, as the application makes it.
    PlayerModel& startModel() {
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
            .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")});
        mpv = player.get();
        model = std::make_unique<PlayerModel>(
            *library, std::move(player), fixtureModelSetup(clock, *defaults, *engine, *dash, *hls));
        return *model;
    }
    // The application's quit: the position is saved and everything goes.
    void quit() {
        model->persistPosition();
        model.reset();
        library->waitForWrites();
    }
    void openAndWait(const QString& link) {
        bool done = false;
        auto run = [](PlayerModel* model, QString link, bool* done) -> QCoro::Task<> {
            auto opening = model->open(std::move(link));
            co_await opening;
            *done = true;
        };
        run(model.get(), link, &done);
        ASSERT_TRUE(waitUntil([&] { return done; }, 120000)) << "open never ended";
    }
    // Real time passes for the player; the model's clock jumps past its save
    // interval at each step, so that every tick may save.
    void playWithSaves(const std::function<bool()>& until) {
        QElapsedTimer timer;
        timer.start();
        while (!until() && timer.elapsed() < 30000) {
            clock.advance(6s);
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 250)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    VirtualClock clock;
    QTemporaryDir root;
    fixtures::FixtureServer web{fixtures::MediaFixtures::get().dir()};
    std::shared_ptr<Engine> engine;
    std::unique_ptr<Defaults> defaults;
    ResourceLoader loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
    std::unique_ptr<Library> library;
    std::unique_ptr<PlayerModel> model;
    MpvPlayer* mpv = nullptr;
};

TEST_F(EngineResumeTest, APageWithoutALengthResumesWhereTheUserLeft) {
    web.addRoute({.path = "/talk.mp4", .body = longVideoBytes(180), .contentType = "video/mp4"});
    web.addRoute({.path = "/talk.html",
                  .body = "<html><head><title>A long talk</title></head><body>"
                          "<video src=\"/talk.mp4\" controls></video></body></html>"});
    const QString page = QString::fromStdString(web.url("/talk.html"));

    PlayerModel& first = startModel();
    openAndWait(page);
    ASSERT_TRUE(first.entryID()) << first.error().value_or("").toStdString();
    const QString key = *first.entryID();
    // The page names no length; the stream tells it.
    ASSERT_TRUE(waitUntil([&] { return library->entry(key)->meta.duration > 0; }, 30000));
    EXPECT_EQ(logCount(QStringLiteral("length from the stream: ") + key + QStringLiteral(" 180s")),
              1);
    ASSERT_TRUE(waitUntil([&] { return first.isPlaying() && mpv->currentTime() > 0; }));
    first.seek(60);
    ASSERT_TRUE(waitUntil([&] { return first.currentTime() >= 62; }, 30000));
    quit();
    const double saved = library->entry(key)->position;
    ASSERT_GE(saved, 62);
    ASSERT_LT(saved, 63);

    openLibrary();
    PlayerModel& second = startModel();
    clock.advance(6s); // the first tick may save at once
    std::vector<double> written;
    QObject::connect(library.get(), &Library::entryChanged, [&](const QString& id) {
        if (id == key)
            written.push_back(library->entry(key)->position);
    });
    openAndWait(page);
    ASSERT_EQ(second.entryID(), key) << second.error().value_or("").toStdString();
    EXPECT_EQ(second.meta()->duration, library->entry(key)->meta.duration);
    EXPECT_EQ(second.toast() ? second.toast()->text : QString(), QStringLiteral("Resumed at 0:57"));
    ASSERT_TRUE(waitUntil([&] { return second.isPlaying() && mpv->currentTime() > 57; }, 30000));
    EXPECT_LT(mpv->currentTime(), 59) << "it starts at the resume point";

    playWithSaves([&] { return second.currentTime() > saved + 1; });
    ASSERT_GT(second.currentTime(), saved + 1);
    second.persistPosition();
    ASSERT_FALSE(written.empty());
    for (const double position : written)
        EXPECT_GE(position, saved) << "an earlier place was written";
    EXPECT_GT(library->entry(key)->position, saved);
}

} // namespace
} // namespace orvane::testing
