// The run's device-sync stretch: its switches and texts, and the whole
// stretch on the real sync engine, download manager and transcoding service
// in a temporary sync folder, with the fake engine resolving the run's video
// (another site's long file) and the fixture (a main-site video of DASH
// tracks) to the loopback server; a phone of the kit's own acts in the
// folder during a serve pause.
#include "ChildProcess.h"
#include "FixturePaths.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "ModelFixture.h"
#include "OrvaneSync/SyncIO.h"
#include "QStringPrinter.h"
#include "SelfTest/SelfTestSync.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

using namespace std::chrono_literals;

EnvironmentLookup environmentOf(std::map<QString, QString> values) {
    return [values = std::move(values)](const QString& name) -> std::optional<QString> {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(SyncStretchSwitches, TheServePauseTakesOnlyANumberAWholeNumberCanShow) {
    const struct {
        std::optional<QString> value;
        std::optional<double> seconds;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"30s", std::nullopt},
        {" 1", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"1e30", std::nullopt},
        {"-1e30", std::nullopt},
        // 2^63 is one past the largest 64-bit whole number.
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", -9223372036854775808.0},
        {"1", 1},
        {"0", 0},
        {"2.5", 2.5},
        {"-1", -1},
    };
    for (const auto& c : cases) {
        std::map<QString, QString> values;
        if (c.value)
            values[QStringLiteral("ORVANE_TEST_SYNC_SERVE")] = *c.value;
        EXPECT_EQ(SelfTest::serveSwitch(environmentOf(values)), c.seconds)
            << (c.value ? c.value->toStdString() : "unset");
    }
    // The line shows the whole part, whatever its sign.
    EXPECT_EQ(SelfTest::servingLine("/sync", 2.9), "serving /sync for 2s");
    EXPECT_EQ(SelfTest::servingLine("/sync", -1), "serving /sync for -1s");
    EXPECT_EQ(SelfTest::servingLine("/sync", 0), "serving /sync for 0s");
    EXPECT_EQ(SelfTest::servingLine("/sync", -9223372036854775808.0),
              "serving /sync for -9223372036854775808s");
}

TEST(SyncStretchSwitches, TheStretchRunsOnlyWithExactlyOneAndAFolder) {
    const struct {
        std::optional<QString> sync;
        std::optional<QString> folder;
        bool runs;
    } cases[] = {
        {"1", "/tmp/sync", true},
        {"1", std::nullopt, false},
        {"1", "", false},
        {"yes", "/tmp/sync", false},
        {"true", "/tmp/sync", false},
        {"1 ", "/tmp/sync", false},
        {"01", "/tmp/sync", false},
        {"", "/tmp/sync", false},
        {std::nullopt, "/tmp/sync", false},
    };
    for (const auto& c : cases) {
        std::map<QString, QString> values;
        if (c.sync)
            values[QStringLiteral("ORVANE_TEST_SYNC")] = *c.sync;
        if (c.folder)
            values[QStringLiteral("ORVANE_SYNC_DIR")] = *c.folder;
        EXPECT_EQ(SelfTest::syncSwitch(environmentOf(values)), c.runs)
            << c.sync.value_or("unset").toStdString() << " / "
            << c.folder.value_or("unset").toStdString();
    }
}

TEST(SyncStretchTexts, TheSendPassesOnlyWithinItsBounds) {
    const SelfTest::SentCopy good{true, true, 30, 300, 0.2f};
    EXPECT_TRUE(SelfTest::sendPasses(good));
    const struct {
        const char* name;
        void (*spoil)(SelfTest::SentCopy&);
        bool passes;
    } cases[] = {
        {"27.5 s", [](SelfTest::SentCopy& c) { c.duration = 27.5; }, true},
        {"32.9 s", [](SelfTest::SentCopy& c) { c.duration = 32.9; }, true},
        {"26.9 s", [](SelfTest::SentCopy& c) { c.duration = 26.9; }, false},
        {"33.1 s", [](SelfTest::SentCopy& c) { c.duration = 33.1; }, false},
        {"no duration", [](SelfTest::SentCopy& c) { c.duration = 0; }, false},
        {"200 frames", [](SelfTest::SentCopy& c) { c.frames = 200; }, true},
        {"199 frames", [](SelfTest::SentCopy& c) { c.frames = 199; }, false},
        {"level 0.005", [](SelfTest::SentCopy& c) { c.rms = 0.005f; }, false},
        {"level 0.0051", [](SelfTest::SentCopy& c) { c.rms = 0.0051f; }, true},
        {"still sending at the deadline", [](SelfTest::SentCopy& c) { c.waited = false; }, false},
        {"damaged", [](SelfTest::SentCopy& c) { c.intact = false; }, false},
    };
    for (const auto& c : cases) {
        SelfTest::SentCopy copy = good;
        c.spoil(copy);
        EXPECT_EQ(SelfTest::sendPasses(copy), c.passes) << c.name;
    }
    EXPECT_EQ(SelfTest::sendDetail("avc1", 36, {true, true, 30.04, 300, 0.1234f}, 1240000, 4.26),
              "avc1 36p \u00b7 30s \u00b7 1.2 MB in 4.3s \u00b7 300 frames, sound 0.123");

    const struct {
        const char* codec;
        bool passes;
    } codecs[] = {{"av01", true},  {"av01.0.05M.08", true}, {"avc1", true},  {"avc1.4d401e", true},
                  {"hvc1", false}, {"hev1.1.6.L93", false}, {"vp09", false}, {"", false},
                  {"AVC1", false}};
    for (const auto& c : codecs)
        EXPECT_EQ(SelfTest::neverReEncoded(c.codec), c.passes) << c.codec;

    EXPECT_EQ(SelfTest::servedLine(0, {}), "served: 0 videos, [] devices seen");
    EXPECT_EQ(SelfTest::servedLine(3, {"Test iPhone", "Kitchen iPad"}),
              "served: 3 videos, [\"Test iPhone\", \"Kitchen iPad\"] devices seen");
}

struct Line {
    QString name;
    bool pass = false;
    QString detail;
};

// The stretch on the real engine. The virtual clock stands still while a
// copy is being made, so that no deadline passes for real work; otherwise it
// runs on, so that the engine's four-second poll and the waits go by fast.
class SyncStretchTest : public testing::ModelFixture {
protected:
    static constexpr const char* fixtureID = "jNQXAC9IVRw";

    void SetUp() override {
        // The engine keeps its local state in the folder while it is named
        // here; thumbnails of the main site come from the loopback server.
        qputenv(sync::SyncFolder::overrideVariable, syncDir.path().toUtf8());
        qputenv(Sync::thumbnailBaseVariable, QByteArray::fromStdString(server.baseUrl()));
        ModelFixture::SetUp();
        makeModel();
        server.addRoute({.path = "/thumbs/sync-test.jpg", .body = std::string(4000, 'j')});
        catalogue();

        VideoMeta meta;
        meta.id = videoID;
        meta.title = QStringLiteral("Sync test: long film");
        meta.channel = QStringLiteral("Archive");
        meta.duration = 596;
        meta.page = page();
        meta.thumbnail = QString::fromStdString(server.url("/thumbs/sync-test.jpg"));
        LibraryEntry entry = LibraryEntry::create(videoID, meta, clock.now());
        entry.position = 42;
        library->upsert(entry);

        SyncSetup setup;
        setup.clock = &clock;
        setup.defaults = defaults.get();
        setup.engine = engine.get();
        model->adoptSync(std::make_unique<Sync>(
            *library, *downloads, sync::SyncFolder(syncDir.path().toStdString()), setup));

        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        reporter = std::make_unique<CheckReporter>(out);
        run = std::make_unique<RunContext>(
            *model, *engine, clock, *reporter,
            [this](const QString& name, bool pass, const QString& detail) {
                lines.push_back({name, pass, detail});
            });
        run->video = library->entry(videoID)->meta;
    }
    void TearDown() override {
        run.reset();
        if (out)
            std::fclose(out);
        ModelFixture::TearDown();
        qunsetenv(sync::SyncFolder::overrideVariable);
        qunsetenv(Sync::thumbnailBaseVariable);
    }

    QString page() const { return QString::fromStdString(server.url("/videos/sync-test")); }
    std::string media(const char* item) const {
        return server.url("/" +
                          fixtures::MediaFixtures::get().item(item)["path"].get<std::string>());
    }
    json::Value dashFormat(const char* itag, const char* item, const char* vcodec,
                           const char* acodec) const {
        return json::Value{{"format_id", itag},       {"url", media(item) + "?itag=" + itag},
                           {"vcodec", vcodec},        {"acodec", acodec},
                           {"container", "mp4_dash"}, {"ext", "mp4"},
                           {"protocol", "https"},     {"tbr", 100}};
    }
    // The run's video: another site's file, ten minutes long; the fixture:
    // a main-site video of the kit's DASH tracks; a third video a phone can
    // ask for.
    void catalogue() {
        const json::Value archive{{"result",
                                   {{"id", "sync-test"},
                                    {"title", "Sync test: long film"},
                                    {"channel", "Archive"},
                                    {"duration", 596},
                                    {"webpage_url", page().toStdString()},
                                    {"extractor_key", "Generic"},
                                    {"formats", json::Value::array({{{"format_id", "mp4"},
                                                                     {"ext", "mp4"},
                                                                     {"url", media("archive_long")},
                                                                     {"protocol", "http"},
                                                                     {"vcodec", "avc1.42c00a"},
                                                                     {"acodec", "mp4a.40.2"}}})}}}};
        json::Value video = dashFormat("v180", "dash_video_h264_180", "avc1.4d400d", "none");
        video["height"] = 180;
        json::Value audio = dashFormat("aen", "dash_audio_aac_en", "none", "mp4a.40.2");
        audio["language"] = "en";
        const auto mainSite = [&](const char* id, const char* title) {
            return json::Value{{"result",
                                {{"id", id},
                                 {"title", title},
                                 {"channel", "jawed"},
                                 {"duration", 12},
                                 {"extractor_key", "Youtube"},
                                 {"formats", json::Value::array({video, audio})}}}};
        };
        writeJson("catalogue.json",
                  json::Value{{"links",
                               {{page().toStdString(), archive},
                                {"https://www.youtube.com/watch?v=jNQXAC9IVRw",
                                 mainSite(fixtureID, "Me at the zoo")},
                                {"https://www.youtube.com/watch?v=dQw4w9WgXcQ",
                                 mainSite("dQw4w9WgXcQ", "Asked for during the pause")}}}});
    }

    Sync& sync() const { return *model->sync(); }

    // Runs the stretch to its end; during gives the test a look at every
    // turn of the loop.
    void drive(SyncTestInputs inputs, const std::function<void()>& during = {}) {
        testing::Outcome<int> outcome;
        bool done = false;
        testing::runInto<int>(
            [&]() -> QCoro::Task<int> {
                auto stretch = SelfTest::syncTests(*run, *downloads, inputs);
                co_await std::move(stretch);
                co_return 0;
            },
            outcome, done);
        QElapsedTimer real;
        real.start();
        while (!done && real.elapsed() < 240000) {
            if (during)
                during();
            if (!sync().sending() && downloads->portableActive().isEmpty() &&
                !(holdClock && holdClock()))
                clock.advance(100ms);
            settle(5);
        }
        ASSERT_TRUE(done) << "the stretch still runs";
        EXPECT_FALSE(outcome.error) << outcome.errorText();
    }

    QStringList printed() {
        std::fflush(out);
        std::rewind(out);
        QFile file;
        EXPECT_TRUE(file.open(out, QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    std::string all() const {
        std::string text;
        for (const Line& line : lines)
            text += (line.pass ? "PASS " : "FAIL ") + line.name.toStdString() + " \u2014 " +
                    line.detail.toStdString() + "\n";
        return text;
    }
    const Line* line(const QString& name) const {
        for (const Line& each : lines)
            if (each.name == name)
                return &each;
        return nullptr;
    }
    sync::SyncFolder folder() const { return sync::SyncFolder(syncDir.path().toStdString()); }

    const QString videoID = QStringLiteral("generic.sync-test");
    QTemporaryDir syncDir;
    fixtures::FixtureServer server{fixtures::MediaFixtures::get().dir()};
    std::FILE* out = nullptr;
    std::unique_ptr<CheckReporter> reporter;
    std::unique_ptr<RunContext> run;
    std::vector<Line> lines;
    // Also stops the clock while it holds.
    std::function<bool()> holdClock;
};

TEST_F(SyncStretchTest, EveryStepPassesInOrderAndTheLibraryIsPutBack) {
    // The fixture was saved before; the phone's link adds it to Watch Later,
    // which the stretch takes back, and it stays in the library.
    VideoMeta fixture;
    fixture.id = fixtureID;
    fixture.title = QStringLiteral("Me at the zoo");
    fixture.duration = 12;
    library->add(fixture);
    QStringList keys = library->entries().keys();
    keys.sort();

    drive({});

    std::vector<QString> names;
    for (const Line& each : lines) {
        names.push_back(each.name);
        EXPECT_TRUE(each.pass) << all();
    }
    EXPECT_EQ(names, (std::vector<QString>{
                         "sync folder", "send to iPhone & iPad", "never re-encoded: AV1 or H.264",
                         "thumbnail", "not recorded as this Mac's download", "positions out",
                         "positions in (newest wins)", "Library.json", "device file",
                         "link from iPhone", "rules from iPhone", "links turned off",
                         "share choice", "leftover Meta cleared", "finished Up Next video stays",
                         "finished a day ago: removed", "remove from iPhone & iPad"}))
        << all();
    ASSERT_EQ(lines.size(), 17u) << all();
    const QString root = syncDir.path();
    EXPECT_EQ(lines[0].detail, root) << all();
    EXPECT_TRUE(lines[1].detail.startsWith("avc1 36p \u00b7 30s \u00b7 ")) << all();
    EXPECT_EQ(lines[2].detail, "avc1");
    EXPECT_EQ(lines[5].detail, "1 videos");
    EXPECT_EQ(lines[6].detail, "42 \u2192 321, from Test iPhone");
    EXPECT_EQ(lines[7].detail, "1 collections, Up Next 0");
    EXPECT_TRUE(lines[9].detail.startsWith("ready \u00b7 ")) << all();
    EXPECT_EQ(lines[10].detail, "limit 25 GB");
    EXPECT_EQ(lines[11].detail, "Turned off in Orvane on " + sync().deviceName());
    EXPECT_TRUE(lines[12].detail.startsWith("zoo copy ")) << all();
    EXPECT_EQ(lines[16].detail, "0 files left");
    EXPECT_TRUE(printed().isEmpty()) << "no serve lines without the switch";

    // The library as it was, but for the fixture's place in Watch Later.
    QStringList after = library->entries().keys();
    after.sort();
    EXPECT_EQ(after, keys);
    EXPECT_FALSE(library->watchLater().videos.contains(fixtureID));
    EXPECT_EQ(library->entry(videoID)->position, 42);
    EXPECT_FALSE(library->entry(fixtureID)->finished);
    EXPECT_FALSE(library->entry(fixtureID)->finishedAt);
    EXPECT_TRUE(library->org().upNext.isEmpty());
    // The engine's state as the stretch leaves it.
    const sync::SyncRules rules = sync().saved().rules;
    EXPECT_EQ(rules.upNextCount, 0);
    EXPECT_FALSE(rules.removeFinished);
    EXPECT_EQ(rules.limitGB, 25);
    EXPECT_TRUE(rules.acceptLinks);
    EXPECT_TRUE(sync().saved().declined.contains(videoID));
    EXPECT_TRUE(sync().saved().declined.contains(fixtureID));
    EXPECT_TRUE(sync().videos().empty());
    EXPECT_FALSE(std::filesystem::exists(folder().positionsFile(SelfTest::testPhoneID)));
    EXPECT_EQ(sync::SyncIO::jsonFiles(folder().requests()).size(), 3u);
    // The engine's own state stays on this computer, never in the shared folder.
    EXPECT_TRUE(QFileInfo(sync().savedPath()).isFile());
    EXPECT_FALSE(QFileInfo::exists(root + "/.mac-state.json"));
}

TEST_F(SyncStretchTest, AServePauseHoldsTheFolderForAPhoneAndTakesBackWhatItGot) {
    // A tablet of the kit's own that has been using the folder.
    sync::SyncDevice pad;
    pad.id = "kitchen-pad";
    pad.name = "Kitchen iPad";
    pad.kind = sync::SyncDevice::Kind::ipad;
    pad.seen = SyncTimes::toSyncTime(clock.now());
    folder().create();
    sync::SyncIO::write(pad, folder().deviceFile(pad.id));

    SyncTestInputs inputs;
    inputs.environment = environmentOf({{"ORVANE_TEST_SYNC_SERVE", "20.9"}});
    bool asked = false;
    drive(inputs, [&] {
        // As soon as the folder is served (the run's video is in Up Next only
        // then), the tablet asks for a video.
        if (asked || !library->org().upNext.contains(videoID))
            return;
        asked = true;
        const fixtures::CommandResult result = fixtures::runCommand(
            {fixtures::pythonInterpreter().string(),
             (fixtures::fixturesDir() / "fake_phone.py").string(), "request",
             syncDir.path().toStdString(), "--kind", "add", "--url", "https://youtu.be/dQw4w9WgXcQ",
             "--device", "kitchen-pad", "--name", "Kitchen iPad"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The pause does not run out while the tablet's video is on its way.
        const std::optional<sync::Uuid> id =
            sync::Uuid::parse(QString::fromStdString(result.output).trimmed().toStdString());
        ASSERT_TRUE(id) << result.output;
        const std::filesystem::path status = folder().statusFile(*id);
        holdClock = [status] {
            const auto answer = sync::SyncIO::read<sync::SyncStatus>(status);
            // Before the engine's next poll there is no answer yet.
            return answer && answer->state != sync::SyncStatus::State::ready &&
                   answer->state != sync::SyncStatus::State::failed;
        };
    });
    ASSERT_TRUE(asked);

    const QStringList info = printed();
    ASSERT_EQ(info.size(), 2) << info.join('\n').toStdString();
    EXPECT_EQ(info[0], "SELFTEST serving " + syncDir.path() + " for 20s");
    EXPECT_EQ(info[1], "SELFTEST served: 3 videos, [\"Kitchen iPad\"] devices seen");
    // The lines around the pause are all there and pass.
    ASSERT_EQ(lines.size(), 17u) << all();
    for (const Line& each : lines)
        EXPECT_TRUE(each.pass) << all();
    // What the tablet got is gone from the folder and the library; the
    // fixture and the run's video left Up Next again.
    EXPECT_FALSE(library->contains("dQw4w9WgXcQ"));
    EXPECT_TRUE(sync().saved().declined.contains("dQw4w9WgXcQ"));
    EXPECT_TRUE(library->org().upNext.isEmpty());
    EXPECT_FALSE(library->contains(fixtureID)) << "the stretch added it, and took it out";
    EXPECT_TRUE(library->contains(videoID));
}

// The position of a video playing here is never imported, so the stretch
// tells the engine that nothing plays when the run's video is loaded.
TEST_F(SyncStretchTest, ThePhonesPositionReachesTheVideoLoadedHere) {
    openAndWait(videoID);
    ASSERT_EQ(model->entryID(), videoID);
    // A player that never lets go of it.
    sync().setIsPlaying([](const QString&) { return true; });
    drive({});
    const Line* in = line("positions in (newest wins)");
    ASSERT_TRUE(in) << all();
    EXPECT_TRUE(in->pass) << all();
    EXPECT_TRUE(in->detail.endsWith(" \u2192 321, from Test iPhone")) << all();
}

TEST_F(SyncStretchTest, AVideoThatCannotBeSentGivesOneLineAndTheRestGoesOn) {
    // The run's video no longer resolves: no copy, so no codec or
    // thumbnail line, and the rest of the stretch still runs.
    writeJson("catalogue.json", json::Value{{"links", json::Value::object()}});
    drive({});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1].name, "send to iPhone & iPad");
    EXPECT_FALSE(lines[1].pass);
    EXPECT_NE(lines[1].detail, "not sent") << "the engine's failure text";
    EXPECT_FALSE(line("never re-encoded: AV1 or H.264"));
    EXPECT_FALSE(line("thumbnail"));
    EXPECT_EQ(lines.size(), 15u) << all();
    EXPECT_EQ(lines.back().name, "remove from iPhone & iPad");
    ASSERT_TRUE(line("positions out"));
    EXPECT_FALSE(line("positions out")->pass) << "nothing of it is in the folder";
    ASSERT_TRUE(line("link from iPhone"));
    EXPECT_FALSE(line("link from iPhone")->pass);
    EXPECT_TRUE(line("links turned off")->pass) << all();
    EXPECT_TRUE(line("leftover Meta cleared")->pass) << all();
    EXPECT_FALSE(library->contains(fixtureID));
}

} // namespace
} // namespace orvane
