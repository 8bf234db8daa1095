// The run's search, channel, library and link stretch on the scripted player
// (moved on with the virtual clock as a playing player would move), the real
// library and download manager and the fake engine: its lines in order, and
// what it takes back in the library.
#include "CheckLine.h"
#include "Downloads/Downloads.h"
#include "ModelFixture.h"
#include "PrintedReport.h"
#include "QStringPrinter.h"
#include "SelfTest/LibraryChecks.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

using Line = testing::CheckLine;

const QString videoID = QStringLiteral("wKq3Hn0Ra7E");

// The engine answers in real time while virtual time moves on: the seconds
// a listing took are not fixed.
Line timeless(Line line) {
    // Turns "5 results in 0.3s, shortest 21:40" into "5 results in Ts, shortest 21:40". The line
    // comes in by value, so the recorded one keeps its text. The pattern is static so that it is
    // built once.
    static const QRegularExpression seconds(QStringLiteral(" in [0-9]+\\.[0-9]s"));
    line.detail.replace(seconds, QStringLiteral(" in Ts"));
    return line;
}
const QString channelLink = QStringLiteral("https://www.youtube.com/@orvanetest");

// Drives the stretch by hand. A test sets the engine's "list" answer, calls playRunVideo to load
// the video and build the run context, then runStretch. Check results collect in lines through the
// context's callback, while other printed text goes to report; the tests compare these and then
// look at the library.
class LibraryCheckTest : public testing::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        makeModel();
        report.emplace();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use report
        // without a check.
        ASSERT_TRUE(report->isOpen());
    }

    // Every "list" request (search, channel feed, playlist) gets these rows.
    void listing(int rows, double duration) {
        // Ten letters and a digit make an id of eleven characters, as long as videoID, for up to
        // ten rows.
        json::Value entries = json::Value::array();
        for (int i = 0; i < rows; ++i)
            entries.push_back({{"id", "vvvvvvvvvv" + std::to_string(i)},
                               {"title", "Row " + std::to_string(i)},
                               {"duration", duration}});
        answerResult("list", {{"title", "Vikings"}, {"entries", entries}});
    }

    // The run's video, 25 minutes in three chapters with a sponsor segment,
    // playing from 1 s.
    void playRunVideo() {
        // Lies inside the Body chapter, from 1:40 to 1:50. The deep seek that the first test
        // expects goes to 1:37, three seconds ahead of it, so playback runs into the segment.
        skipSegmentsAnswer = {{QStringLiteral("s1"), 100, 110, QStringLiteral("sponsor")}};
        playStored(videoID, 1500,
                   {{0, 30, QStringLiteral("Intro")},
                    {30, 600, QStringLiteral("Body")},
                    {600, 1500, QStringLiteral("Outro")}});
        fake->duration = 1500;
        settle();
        fake->tick(1.0);
        run = std::make_unique<RunContext>(
            *model, *engine, clock, report->reporter(),
            [this](const QString& name, bool pass, const QString& detail) {
                lines.push_back({name, pass, detail});
            });
        run->video = *model->meta();
        // The follow check needs a channel link, and the run's video is given one here by hand.
        // Without it the check reports "no channel link after resolving", as the last test shows.
        run->video.channel = QStringLiteral("Channel");
        run->video.channelURL = channelLink;
        run->playbackStart = 1.0;
    }

    // Runs the stretch to its end: virtual time moves on in steps of a
    // tenth of a second, the fake player's position with it while it plays,
    // seeks complete, a new item becomes ready and the end of the item is
    // reported.
    // The download manager is paused: the queue's download never starts,
    // and nothing is fetched.
    void runStretch(LibraryCheckInputs inputs = {}) {
        downloads->setPaused(true);
        testing::Outcome<int> outcome;
        bool done = false;
        testing::runInto<int>(
            [&]() -> QCoro::Task<int> {
                auto checks = SelfTest::libraryChecks(*run, *downloads, inputs);
                co_await std::move(checks);
                co_return 0;
            },
            outcome, done);
        // Starts at the present count, so the run's video is not made ready again; a later load
        // changes the count and gets its becomeReady in the next step.
        std::size_t ready = fake->loads.size();
        // The limit of 600 s of virtual time is 6000 steps. The player moves before the clock
        // does, so a check woken by the clock sees the new position.
        for (auto spent = 0ms; !done && spent < 600s; spent += 100ms) {
            fake->completeSeeks();
            if (fake->loads.size() != ready) {
                ready = fake->loads.size();
                fake->becomeReady();
            }
            if (fake->isPlaying()) {
                // At normal speed a step moves the position by 0.1 s, at double speed by 0.2 s.
                // Reaching 1500, the video's length, ends the item where a further tick would run
                // past it.
                const double next = fake->currentTime() + 0.1 * fake->rate();
                if (next >= 1500)
                    fake->end();
                else
                    fake->tick(next);
            }
            advance(100ms);
            settle(2);
        }
        ASSERT_TRUE(done) << "the stretch did not end";
        EXPECT_FALSE(outcome.error) << outcome.errorText();
    }

    // Check results go to the callback and not to the reporter, so they are absent here; what
    // remains is text the stretch prints itself, such as the deep seek.
    QStringList infoLines() { return report->lines(); }

    // Gives the first line of that name, or null if the check did not report. The pointer goes
    // into lines and is void after the next push_back or clear.
    const Line* find(const QString& name) const {
        for (const Line& line : lines)
            if (line.name == name)
                return &line;
        return nullptr;
    }

    // Declared before run, which is built with its reporter, so that it is destroyed after run.
    std::optional<testing::PrintedReport> report;
    std::unique_ptr<RunContext> run;
    std::vector<Line> lines;
};

TEST_F(LibraryCheckTest, EveryCheckInOrderAndTheLibraryTakenBack) {
    // Five rows of 1300 s satisfy both listing checks: 1300 s is 21:40, over 20 minutes, and a
    // follow needs at least four videos.
    listing(5, 1300);
    playRunVideo();
    const QStringList upNextBefore = library->org().upNext;
    const std::size_t collectionsBefore = library->org().collections.size();
    LibraryCheckInputs inputs;
    inputs.playlist = QStringLiteral("https://www.youtube.com/playlist?list=PLx");
    runStretch(inputs);

    ASSERT_GE(lines.size(), 13u);
    std::vector<QString> names;
    for (const Line& line : lines)
        names.push_back(line.name);
    const std::vector<QString> expectedNames = {"search: over 20 min",
                                                "follow channel",
                                                "next chapter",
                                                "2\u00d7 speed",
                                                "auto-skip sponsor",
                                                "pause at chapter end",
                                                "bookmark toggles off",
                                                "bookmark + resume saved",
                                                "library saved",
                                                "library mode keeps playing",
                                                "up next plays at the end",
                                                "playlist lookup",
                                                "link kinds",
                                                "download queue"};
    EXPECT_EQ(names, expectedNames);

    EXPECT_EQ(timeless(*find("search: over 20 min")),
              (Line{"search: over 20 min", true, "5 results in Ts, shortest 21:40"}));
    EXPECT_EQ(*find("follow channel"),
              (Line{"follow channel", true, "Channel \u00b7 5 latest videos \u00b7 0 new"}));
    EXPECT_EQ(*find("next chapter"), (Line{"next chapter", true, "\u2192 0:30 Body"}));
    EXPECT_TRUE(find("2\u00d7 speed")->pass);
    // 1500 s less the 30 s where Body starts leaves 1470, which at double speed is 735 s or 12m
    // 15s. The seconds depend on how far playback has moved on, so the comparison stops at the
    // minutes.
    EXPECT_TRUE(find("2\u00d7 speed")->detail.startsWith("remaining at 2\u00d7: 12m"))
        << find("2\u00d7 speed")->detail.toStdString();
    EXPECT_TRUE(find("auto-skip sponsor")->pass) << find("auto-skip sponsor")->detail.toStdString();
    // The segment ends at 1:50, so "1:5" accepts 1:50 to 1:59 and refuses a time still inside the
    // segment.
    EXPECT_TRUE(find("auto-skip sponsor")->detail.startsWith("now 1:5"));
    EXPECT_TRUE(find("pause at chapter end")->pass);
    EXPECT_TRUE(find("pause at chapter end")->detail.endsWith("(boundary 10:00)"));
    EXPECT_EQ(*find("bookmark toggles off"),
              (Line{"bookmark toggles off", true, "added: true, removed again: true"}));
    EXPECT_TRUE(find("bookmark + resume saved")->pass);
    EXPECT_TRUE(find("bookmark + resume saved")->detail.endsWith(", 1 bookmarks"));
    EXPECT_TRUE(find("library saved")->pass) << find("library saved")->detail.toStdString();
    EXPECT_TRUE(find("library mode keeps playing")->pass);
    EXPECT_TRUE(find("up next plays at the end")->pass)
        << find("up next plays at the end")->detail.toStdString();
    EXPECT_EQ(timeless(*find("playlist lookup")),
              (Line{"playlist lookup", true, "\u201cVikings\u201d \u00b7 5 videos in Ts"}));
    EXPECT_EQ(*find("link kinds"), (Line{"link kinds", true, ""}));
    // Paused, the manager never started the download.
    EXPECT_EQ(lines.back(),
              (Line{"download queue", false, "started: false, cancelled: true, no file left"}));

    const QStringList info = infoLines();
    ASSERT_EQ(info.size(), 1) << info.join('\n').toStdString();
    EXPECT_TRUE(info[0].startsWith("SELFTEST deep seek to 1:37 playing after "));

    // Taken back: the follow, the collection, Up Next, the decline.
    EXPECT_FALSE(library->isFollowing(channelLink));
    // A library that began without collections may gain one; one that had some must have the same
    // number as before.
    EXPECT_EQ(library->org().collections.size(), collectionsBefore + (collectionsBefore ? 0 : 1))
        << "only Watch Later may have been stored";
    EXPECT_EQ(library->org().upNext, upNextBefore);
    EXPECT_FALSE(library->declined().contains(videoID));
    EXPECT_FALSE(library->org().requested.contains(videoID));
    EXPECT_EQ(model->player().rate(), 1.0);
    EXPECT_EQ(model->mode(), AppMode::player);
    // The bookmark and the position stay.
    ASSERT_TRUE(library->entry(videoID));
    EXPECT_EQ(library->entry(videoID)->bookmarks.size(), 1u);
}

TEST_F(LibraryCheckTest, ShortOrUnknownLengthsAndFailedListingsFailTheirChecks) {
    // One answer serves both the search and the playlist lookup, which judge it differently: a row
    // without a length fails the search but still counts as a playlist video. An engine error
    // reaches both details.
    const struct Case {
        const char* name;
        json::Value answer;
        Line search;
        Line playlist;
    } cases[] = {
        {"a row without a duration",
         {{"result",
           {{"title", "T"},
            {"entries",
             json::Value::array({{{"id", "aaaaaaaaaa1"}, {"title", "A"}, {"duration", 1300}},
                                 {{"id", "aaaaaaaaaa2"}, {"title", "B"}}})}}}},
         {"search: over 20 min", false, "2 results in Ts, shortest 21:40"},
         {"playlist lookup", true, "\u201cT\u201d \u00b7 2 videos in Ts"}},
        {"no rows",
         {{"result", {{"title", "T"}, {"entries", json::Value::array()}}}},
         {"search: over 20 min", false, "0 results in Ts, shortest 0:00"},
         {"playlist lookup", false, "No videos found at that link."}},
        {"an engine error",
         {{"error", "ERROR: HTTP Error 429"}},
         {"search: over 20 min", false, "ERROR: HTTP Error 429"},
         {"playlist lookup", false, "ERROR: HTTP Error 429"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("list", c.answer);
        // Cleared because find gives the first match, which would otherwise be the earlier case's
        // line.
        lines.clear();
        playRunVideo();
        runStretch();
        ASSERT_NE(find("search: over 20 min"), nullptr);
        EXPECT_EQ(timeless(*find("search: over 20 min")), c.search);
        ASSERT_NE(find("playlist lookup"), nullptr);
        const Line playlist = timeless(*find("playlist lookup"));
        EXPECT_EQ(playlist.pass, c.playlist.pass);
        EXPECT_TRUE(playlist.detail.contains(c.playlist.detail)) << playlist.detail.toStdString();
        // A feed below four videos (or none) fails the follow; it is taken
        // back all the same.
        EXPECT_FALSE(find("follow channel")->pass);
        EXPECT_FALSE(library->isFollowing(channelLink));
    }
}

TEST_F(LibraryCheckTest, AFileLeftInTheDownloadFolderIsNamedAndFailsTheQueueCheck) {
    listing(5, 1300);
    playRunVideo();
    // Built from run->video, so playRunVideo has to come first.
    const QString path = QDir(Downloads::folder()).filePath(Downloads::filename(run->video));
    ASSERT_TRUE(QDir().mkpath(Downloads::folder()));
    QFile planted(path);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("left over");
    planted.close();
    runStretch();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().name, "download queue");
    EXPECT_FALSE(lines.back().pass);
    EXPECT_TRUE(lines.back().detail.endsWith(", file left")) << lines.back().detail.toStdString();
    EXPECT_FALSE(library->declined().contains(videoID)) << "the decline is undone all the same";
    // The check looks for the file before it clears up, so the file is reported as left and is yet
    // gone afterwards.
    EXPECT_FALSE(QFile::exists(path)) << "the next groups start without it";

    // Called directly, because with the manager paused the run itself does not reach "started:
    // true".
    EXPECT_EQ(SelfTest::downloadQueueDetail(true, true, false),
              "started: true, cancelled: true, no file left");
    EXPECT_EQ(SelfTest::downloadQueueDetail(false, true, true),
              "started: false, cancelled: true, file left");
}

TEST_F(LibraryCheckTest, AVideoWithoutChannelSegmentsOrLaterChaptersSkipsThoseSteps) {
    listing(5, 1300);
    skipSegmentsAnswer = {};
    // One chapter over the whole length leaves no later start to jump to and no inner boundary to
    // pause at. The context is built here because playRunVideo would add a channel, a segment and
    // three chapters.
    playStored(videoID, 1500, {{0, 1500, QStringLiteral("Only")}});
    fake->duration = 1500;
    settle();
    fake->tick(1.0);
    run =
        std::make_unique<RunContext>(*model, *engine, clock, report->reporter(),
                                     [this](const QString& name, bool pass, const QString& detail) {
                                         lines.push_back({name, pass, detail});
                                     });
    run->video = *model->meta();
    run->playbackStart = 1.0;
    runStretch();

    EXPECT_EQ(*find("follow channel"),
              (Line{"follow channel", false, "no channel link after resolving"}));
    // No chapter starts after the start: the target is the video's start.
    EXPECT_EQ(find("next chapter")->detail.left(2), "\u2192 ");
    // Without a segment or an inner boundary these checks report nothing at all, which is
    // different from a failed line; the deep seek is not printed either.
    EXPECT_EQ(find("auto-skip sponsor"), nullptr);
    EXPECT_EQ(find("pause at chapter end"), nullptr);
    EXPECT_TRUE(infoLines().isEmpty());
}

} // namespace
} // namespace orvane
