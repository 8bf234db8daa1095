// The resume point of another site's video whose page names no length,
// through the real engine (Debian's yt-dlp on a page of the loopback server)
// and libmpv, across a quit and a new start of the application: the next
// open of the same link resumes five seconds before where the user left,
// says so, and never writes an earlier place before playback gets there;
// also as the first video of fresh processes, from the stored stream, start
// after start.
#include "ChildProcess.h"
#include "EngineFixture.h"
#include "FakeEngineFolder.h"
#include "FixtureModelSetup.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "LongVideo.h"
#include "MediaFixtures.h"
#include "OpenToTheEnd.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/MpvPlayer.h"
#include "Resolver/Engine.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
    // A page of the loopback server whose video runs three minutes and
    // whose page names no length.
    QString servedTalkPage() {
        web.addRoute({.path = "/talk.mp4", .body = longVideoBytes(180), .contentType = "video/mp4"});
        web.addRoute({.path = "/talk.html",
                      .body = "<html><head><title>A long talk</title></head><body>"
                              "<video src=\"/talk.mp4\" controls></video></body></html>"});
        return QString::fromStdString(web.url("/talk.html"));
    }
    // The model's video, once playing, is taken to 60 s and played on past
    // 62 s; then the application quits.
    void playPastSixtyTwoAndQuit() {
        ASSERT_TRUE(waitUntil([&] { return model->isPlaying() && mpv->currentTime() > 0; }));
        model->seek(60);
        ASSERT_TRUE(waitUntil([&] { return model->currentTime() >= 62; }, 30000));
        quit();
    }
    // The application's quit: the position is saved and everything goes.
    void quit() {
        model->persistPosition();
        model.reset();
        library->waitForWrites();
    }
    void openAndWait(const QString& link) {
        ASSERT_TRUE(openToTheEnd(*model, link, 120000)) << "open never ended";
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

    // A copy of what a start of the application reads (the library and the
    // defaults), for a process of its own.
    QString copyOfData(const QString& name) const {
        const QDir to(root.filePath(name));
        const QDir from(root.path());
        for (const QString& top : {QStringLiteral("Orvane")}) {
            QDirIterator files(from.filePath(top), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                const QString target = to.filePath(from.relativeFilePath(file));
                QDir().mkpath(QFileInfo(target).path());
                EXPECT_TRUE(QFile::copy(file, target)) << target.toStdString();
            }
        }
        if (QFile::exists(from.filePath(QStringLiteral("defaults.json"))))
            QFile::copy(from.filePath(QStringLiteral("defaults.json")),
                        to.filePath(QStringLiteral("defaults.json")));
        return to.path();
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
    const QString page = servedTalkPage();

    PlayerModel& first = startModel();
    openAndWait(page);
    ASSERT_TRUE(first.entryID()) << first.error().value_or("").toStdString();
    const QString key = *first.entryID();
    // The page names no length; the stream tells it.
    ASSERT_TRUE(waitUntil([&] { return library->entry(key)->meta.duration > 0; }, 30000));
    EXPECT_EQ(logCount(QStringLiteral("length from the stream: ") + key + QStringLiteral(" 180s")),
              1);
    playPastSixtyTwoAndQuit();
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

// The library video's stored stream opens without resolving, in a process
// whose libmpv is still being loaded on a worker: the start goes with the
// item, so it holds on every start, not only when the player happened to be
// ready in time. Four starts run at once, which is load enough to shift
// every timing.
TEST_F(EngineResumeTest, EveryFreshStartResumesTheStoredStreamAtItsPlace) {
    const QString page = servedTalkPage();

    PlayerModel& first = startModel();
    openAndWait(page);
    ASSERT_TRUE(first.entryID()) << first.error().value_or("").toStdString();
    const QString key = *first.entryID();
    ASSERT_TRUE(waitUntil([&] { return library->entry(key)->meta.duration > 0; }, 30000));
    playPastSixtyTwoAndQuit();
    const double saved = library->entry(key)->position;
    ASSERT_GE(saved, 62);
    ASSERT_TRUE(library->entry(key)->stream) << "the next start plays the stored stream";

    constexpr int starts = 20;
    constexpr int atOnce = 4;
    for (int batch = 0; batch < starts / atOnce; ++batch) {
        std::vector<std::unique_ptr<fixtures::ChildProcess>> running;
        for (int i = 0; i < atOnce; ++i)
            running.push_back(std::make_unique<fixtures::ChildProcess>(std::vector<std::string>{
                RESUME_START_PROBE,
                copyOfData(QStringLiteral("start-%1").arg(batch * atOnce + i)).toStdString(),
                key.toStdString()}));
        for (int i = 0; i < atOnce; ++i) {
            SCOPED_TRACE("start " + std::to_string(batch * atOnce + i + 1));
            const std::string output = running[i]->readAll();
            ASSERT_EQ(running[i]->wait(), 0) << output;
            std::map<std::string, std::string> said;
            std::istringstream lines(output);
            for (std::string line; std::getline(lines, line);)
                if (const auto space = line.find(' '); space != std::string::npos)
                    said[line.substr(0, space)] = line.substr(space + 1);
            const double start = std::stod(said["start"]);
            EXPECT_GE(start, saved - 5 - 0.5) << "it starts at the resume point";
            EXPECT_LT(start, saved - 5 + 1.5) << "it starts at the resume point";
            EXPECT_EQ(said["toast"], "Resumed at 0:57");
            EXPECT_EQ(said["resolves"], "0") << "the stored stream is played";
            if (said["lowest"] != "none") {
                EXPECT_GE(std::stod(said["lowest"]), saved) << "an earlier place was written";
            }
        }
    }
}

} // namespace
} // namespace orvane::testing
