// The run's opening and playback checks on the scripted player, the fake
// engine and a virtual clock: their lines in order with their details, for a
// video that brings little beyond its stream, and the early end of a link
// that does not resolve. Also the probe mode's texts.
#include "CheckLine.h"
#include "ModelFixture.h"
#include "QStringPrinter.h"
#include "SelfTest/PlaybackChecks.h"
#include "SelfTest/ProbeMode.h"
#include "SelfTest/SelfTestRun.h"
#include "TaskOutcome.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(ProbeTexts, LevelsPathsAndLines) {
    // A level prints with just enough digits to tell that float from its neighbours, so 0.1f gives
    // 0.1 and not 0.100000001. A whole number keeps its .0, as in 1234.0.
    const struct {
        float level;
        const char* text;
    } levels[] = {{0.0f, "0.0"},       {1.0f, "1.0"},       {0.25f, "0.25"},
                  {0.1f, "0.1"},       {1e-05f, "1e-05"},   {0.70710677f, "0.70710677"},
                  {1234.0f, "1234.0"}, {1.5e10f, "1.5e+10"}};
    for (const auto& c : levels)
        EXPECT_EQ(SelfTest::levelText(c.level), QString::fromLatin1(c.text)) << c.text;

    EXPECT_EQ(SelfTest::probePaths(""), QStringList());
    EXPECT_EQ(SelfTest::probePaths(":"), QStringList());
    // Split at the colons this gives four parts, of which the two empty ones are dropped; the
    // blank inside a path stays.
    EXPECT_EQ(SelfTest::probePaths("/a.mp4::/b c.mp4:"), (QStringList{"/a.mp4", "/b c.mp4"}));

    EXPECT_EQ(SelfTest::probeLine("/tmp/x/clip.mp4", true, {240, 0.5f, "ok"}),
              "SELFTEST probe clip.mp4: intact true \u00b7 240 frames \u00b7 level 0.5 \u00b7 ok");
    EXPECT_EQ(SelfTest::probeLine("gone.mp4", false, {0, 0.0f, "no reader"}),
              "SELFTEST probe gone.mp4: intact false \u00b7 0 frames \u00b7 level 0.0 \u00b7 "
              "no reader");
}

TEST(SelfTestSwitchesOfTheRun, OnlyTheirExactValuesStartTheOptionalGroups) {
    // The download switch takes a finite number, so abc and inf give none while 30 gives 30.0. The
    // live switch takes exactly 1: neither true nor a 1 after a blank turns it on. The update
    // switch hands its text on, as with beta.
    const struct {
        std::map<QString, QString> environment;
        std::optional<double> download;
        bool live;
        std::optional<QString> update;
    } cases[] = {
        {{}, std::nullopt, false, std::nullopt},
        {{{"ORVANE_TEST_DOWNLOAD", "abc"}, {"ORVANE_TEST_LIVE", "true"}},
         std::nullopt,
         false,
         std::nullopt},
        {{{"ORVANE_TEST_DOWNLOAD", "inf"}, {"ORVANE_TEST_LIVE", "1"}, {"ORVANE_TEST_UPDATE", ""}},
         std::nullopt,
         true,
         QString()},
        {{{"ORVANE_TEST_DOWNLOAD", "30"},
          {"ORVANE_TEST_LIVE", " 1"},
          {"ORVANE_TEST_UPDATE", "beta"}},
         30.0,
         false,
         QStringLiteral("beta")},
    };
    for (const auto& c : cases) {
        const EnvironmentLookup environment = [&c](const QString& name) -> std::optional<QString> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(SelfTest::downloadSwitch(environment), c.download);
        EXPECT_EQ(SelfTest::liveSwitch(environment), c.live);
        EXPECT_EQ(SelfTest::updateSwitch(environment), c.update);
    }
}

using Line = testing::CheckLine;

class PlaybackCheckTest : public testing::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        makeModel();
    }

    // Runs the task start makes to its end, moving virtual time on while it
    // waits; its value, or none when it had not ended after limit.
    std::optional<int> drive(std::function<QCoro::Task<int>()> start,
                             std::chrono::seconds limit = 300s) {
        testing::Outcome<int> outcome;
        bool done = false;
        testing::runInto<int>(std::move(start), outcome, done);
        // The engine answers in real time, the waits sleep in virtual time.
        for (auto spent = 0ms; !done && spent < limit; spent += 100ms) {
            // Virtual time moves first, to wake what sleeps in it, then settle gives the real work
            // its turn. The default limit allows at most 300 s / 100 ms = 3000 turns, so a task
            // that keeps waiting fails the test instead of hanging it.
            advance(100ms);
            settle(2);
        }
        // Not ASSERT, which compiles only in functions that return void.
        EXPECT_TRUE(done) << "still running after " << limit.count() << " s";
        EXPECT_FALSE(outcome.error) << outcome.errorText();
        return outcome.value;
    }

    std::vector<Line> lines;
    std::vector<QString> infos;
};

TEST_F(PlaybackCheckTest, AVideoWithLittleButItsStreamGivesEveryLineInOrder) {
    const QString id = QStringLiteral("wKq3Hn0Ra7E");
    resolveTo(mainSiteHLS(id, 1500, QStringLiteral("https://example.invalid/master.m3u8"),
                          clock.now().unixSeconds() + 7200));
    // Of the two times only the start shows in the check's detail, as sponsor@0:30.
    skipSegmentsAnswer = {{QStringLiteral("s1"), 30, 45, QStringLiteral("sponsor")}};
    fake->audio = std::vector<PlayerAudioOption>{{1, QStringLiteral("en"), {}, true}};
    // Shows up twice below: as the first rendition 640x360 and as the 360p that the ABR line
    // reports.
    fake->presentation = QSize(640, 360);
    // The first event switched to its variant, the second stayed on it.
    fake->log = {{1, 900000, 800000, QStringLiteral("https://cdn.example/seg-1.ts"), 800000},
                 {2, 900000, 800000, QStringLiteral("https://cdn.example/seg-2.ts"), 0}};

    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CheckReporter reporter(out);
    // Check lines go to the callback, while the plain information lines are printed through the
    // reporter into out. That is why the test compares two lists at its end.
    RunContext run(*model, *engine, clock, reporter,
                   [&](const QString& name, bool pass, const QString& detail) {
                       lines.push_back({name, pass, detail});
                   });
    // The time to play counts from here. It comes out as 0.00s because virtual time has not moved
    // on when the player starts.
    run.start = clock.now();
    run.dash = dash.get();
    run.hls = hls.get();
    model->setIsMuted(true);
    openAndWait(QStringLiteral("https://www.youtube.com/watch?v=") + id);
    ASSERT_TRUE(SelfTest::openingChecks(run));
    EXPECT_EQ(run.video.id, id);
    fake->becomeReady();
    settle();
    // Gives the t=1.0 of the playback line. It comes before drive, which is what moves the clock.
    fake->tick(1.0);

    // drive wants a task with an int, so this wraps the checks and returns a 0 that is not read.
    // Captures live in the lambda object and not in the coroutine's frame, so that object has to
    // outlast the wait.
    drive([&run]() -> QCoro::Task<int> {
        auto checks = SelfTest::playbackChecks(run);
        co_await std::move(checks);
        co_return 0;
    });

    const QString engineDir = engine->paths()->dir;
    // A false is the wanted result here: the checks for what this video lacks, such as comments or
    // a storyboard, fail and the run still goes on to the next one. The first three lines come
    // from openingChecks, the others from playbackChecks.
    const std::vector<Line> expected = {
        {"muted", true, "player.isMuted=true"},
        {"bundled engine", true, "yt-dlp 2024.01.01 from " + engineDir},
        {"resolve", true, "0.00s"},
        {"playback starts", true, "time-to-play 0.00s from click, t=1.0"},
        {"video decoding", true, "first rendition 640x360"},
        // The fake player fetched nothing through the rewriter.
        {"HLS start variant", false, "rewriter not used"},
        {"chapters", true, "2"},
        {"heatmap", false, "0 points"},
        {"transcript", false, "0 lines"},
        {"captions", false, "none \u00b7 0 cues \u00b7 on screen: -"},
        {"sponsorblock (hash-prefix)", true, "sponsor@0:30"},
        {"audio tracks", true, "English \u00b7 selected: English"},
        {"timeline preview (storyboard)", false, "no storyboard after resolving"},
        {"translated captions", false, "- \u00b7 0 cues \u00b7 0 languages \u00b7 \u201c\u201d"},
        {"comments", false, "0 comments \u00b7 0 timeline marks \u00b7 top: \u201c\u201d"},
    };
    EXPECT_EQ(lines, expected);

    std::rewind(out);
    QFile printed;
    // A QFile opened on a FILE does not take it over, so the test closes out itself.
    ASSERT_TRUE(printed.open(out, QIODevice::ReadOnly));
    const QStringList info = QString::fromUtf8(printed.readAll()).split('\n', Qt::SkipEmptyParts);
    std::fclose(out);
    // Rates print in thousands: 800000 gives indicated 800kbps and, as the last field of the first
    // event, switch=800. A 0 in that field prints as switch=-1.
    const QStringList expectedInfo = {
        "SELFTEST video: Video " + id + " (25:00)",
        "SELFTEST   access-log: indicated 800kbps switch=800 uri=https://cdn.example/seg-1.ts",
        "SELFTEST   access-log: indicated 800kbps switch=-1 uri=https://cdn.example/seg-2.ts",
        "SELFTEST ABR reached 360p in 25s (window 0pt wide)",
        "SELFTEST caption tracks: ",
    };
    EXPECT_EQ(info, expectedInfo);
    EXPECT_FALSE(model->showCaptions()) << "the captions switch is put back";
}

TEST_F(PlaybackCheckTest, ALinkThatDoesNotResolveEndsTheRunAfterItsCheck) {
    resolveFails(QStringLiteral("This video is private"));
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    SelfTestServices services;
    services.downloads = downloads.get();
    services.engine = engine.get();
    services.clock = &clock;
    services.out = out;
    // No variable is set for the run, whatever the environment of the computer that runs the tests
    // holds.
    services.environment = [](const QString&) -> std::optional<QString> {
        return std::nullopt;
    };
    const std::optional<int> status = drive([&] {
        return SelfTest::run(*model, QStringLiteral("https://www.youtube.com/watch?v=wKq3Hn0Ra7E"),
                             services);
    });

    std::rewind(out);
    QFile printed;
    ASSERT_TRUE(printed.open(out, QIODevice::ReadOnly));
    const QStringList all = QString::fromUtf8(printed.readAll()).split('\n', Qt::SkipEmptyParts);
    std::fclose(out);
    // Stops the test before the indexing below if a line is missing. A fourth line would mean that
    // the run went on after the failed resolve.
    ASSERT_EQ(all.size(), 3) << all.join('\n').toStdString();
    EXPECT_EQ(all[0], "SELFTEST PASS muted \u2014 player.isMuted=true");
    EXPECT_TRUE(all[1].startsWith("SELFTEST PASS bundled engine \u2014 yt-dlp 2024.01.01 from "));
    EXPECT_TRUE(all[2].startsWith("SELFTEST FAIL resolve \u2014 ")) << all[2].toStdString();
    // The status is an optional, so a run that never ended, and so has no value, fails here too.
    EXPECT_EQ(status, 1) << "a run that could not start has failed";
    // The fallback is false, so true can only come from a value the run has stored.
    EXPECT_TRUE(defaults->get(QStringLiteral("muted"), false));
}

} // namespace
} // namespace orvane
