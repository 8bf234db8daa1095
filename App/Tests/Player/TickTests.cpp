// The playback tick: sponsor segments skipped with their toast and Undo,
// the one-shot pause at a chapter's end, the live window, the finished flag
// and the network observations fed to the estimate.
#include "ModelFixture.h"

#include <cmath>
#include <limits>

namespace orvane::testing {
namespace {

using std::chrono::milliseconds;

SkipSegment segment(const char* id, double start, double end, const char* category) {
    return SkipSegment{QString::fromLatin1(id), start, end, QString::fromLatin1(category)};
}

class TickTest : public ModelFixture {
protected:
    // Plays videoA (600 s) with these skip segments, at t = start.
    PlayerModel& playWithSegments(std::vector<SkipSegment> segments, double start = 29.9) {
        makeModel();
        skipSegmentsAnswer = std::move(segments);
        PlayerModel& m = playStored(videoA, 600);
        EXPECT_EQ(m.segments(), skipSegmentsAnswer);
        fake->tick(start); // a jump from 0: not yet settled
        return m;
    }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
};

TEST_F(TickTest, ASponsorSegmentIsSkippedOnceAndUndoGoesBack) {
    PlayerModel& m = playWithSegments({segment("s1", 30.0, 72.9, "sponsor")});
    fake->tick(30.2);
    ASSERT_EQ(fake->seeks.size(), 1u);
    EXPECT_EQ(fake->seeks.back().seconds, 72.9);
    EXPECT_EQ(m.currentTime(), 72.9);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, QStringLiteral("Skipped sponsor · 42s"));
    ASSERT_TRUE(m.toast()->undo);

    m.toast()->undo();
    EXPECT_EQ(fake->seeks.back().seconds, 30.0);
    advance(milliseconds(1500));
    fake->tick(30.25);
    fake->tick(30.5);
    EXPECT_EQ(fake->seeks.size(), 2u) << "the segment now plays through";
    EXPECT_EQ(m.currentTime(), 30.5);
}

TEST_F(TickTest, SegmentsAreLeftAloneOutsideSettledPlaybackOrTheirCategories) {
    struct Case {
        const char* name;
        const char* category;
        double t; // the tick after 29.9
        std::function<void(PlayerModel&)> before;
    };
    const Case cases[] = {
        {"another category", "intro", 30.2, nullptr},
        {"its last half second", "sponsor", 72.4,
         [](PlayerModel& m) {
             m.seek(72.3);
         }},
        {"skipping off", "sponsor", 30.2,
         [](PlayerModel& m) {
             m.toggleSponsorSkip();
         }},
        {"paused", "sponsor", 30.2,
         [this](PlayerModel&) {
             fake->pause();
             settle();
         }},
        {"a second after a seek", "sponsor", 30.2,
         [this](PlayerModel& m) {
             m.seek(29.9);
             advance(milliseconds(1000));
         }},
        {"a jump of three seconds", "sponsor", 32.9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerModel& m = playWithSegments({segment("s1", 30.0, 72.9, c.category)});
        if (c.before) {
            advance(milliseconds(1500));
            c.before(m);
        }
        const std::size_t seeks = fake->seeks.size();
        fake->tick(c.t);
        EXPECT_EQ(fake->seeks.size(), seeks);
        EXPECT_EQ(m.currentTime(), c.t);
        EXPECT_FALSE(toastText().startsWith(QStringLiteral("Skipped")));
    }
    // The categories skipped, as the self-test reads them.
    EXPECT_EQ(PlayerModel::autoSkipCategories(),
              (std::set<QString>{QStringLiteral("sponsor"), QStringLiteral("selfpromo"),
                                 QStringLiteral("interaction")}));
}

TEST_F(TickTest, AdjacentSegmentsWaitForTheSkipsSeekToSettle) {
    PlayerModel& m =
        playWithSegments({segment("s1", 30, 40.7, "sponsor"), segment("s2", 40.7, 50, "selfpromo"),
                          segment("s3", 50, 60, "interaction")});
    fake->tick(30.2);
    EXPECT_EQ(fake->seeks.back().seconds, 40.7);
    fake->tick(40.9);
    EXPECT_EQ(fake->seeks.size(), 1u) << "within a second of the skip";
    advance(milliseconds(1001));
    fake->tick(41.2);
    ASSERT_EQ(fake->seeks.size(), 2u);
    EXPECT_EQ(fake->seeks.back().seconds, 50);
    EXPECT_EQ(toastText(), QStringLiteral("Skipped selfpromo · 9s"));
    EXPECT_EQ(m.currentTime(), 50);
}

TEST_F(TickTest, PauseAtChapterEndFiresOnceWhenPlayingIntoTheNextChapter) {
    const std::vector<Chapter> chapters{{5, 60, QStringLiteral("Opening")},
                                        {60, 120, QStringLiteral("Setup")},
                                        {120, 600, QStringLiteral("Main part")}};
    PlayerModel& m = playStored(videoA, 600, chapters);
    m.togglePauseAtChapterEnd();
    EXPECT_TRUE(m.pauseAtChapterEnd());
    EXPECT_EQ(toastText(), QStringLiteral("Will pause at end of chapter"));

    // Into the first chapter from before it: no chapter ended.
    fake->tick(4.8);
    fake->tick(5.1);
    // Seeking across a boundary is no chapter's end.
    m.seek(59.9);
    fake->tick(60.1);
    advance(milliseconds(1500));
    fake->tick(60.3);
    EXPECT_EQ(fake->pauses, 0);
    EXPECT_TRUE(m.pauseAtChapterEnd());

    fake->tick(120.1); // from 60.3
    EXPECT_EQ(fake->pauses, 0) << "a jump of three seconds or more";
    m.seek(119.8);
    advance(milliseconds(1500));
    fake->tick(120.05);
    EXPECT_EQ(fake->pauses, 1);
    EXPECT_FALSE(m.pauseAtChapterEnd());
    EXPECT_EQ(toastText(), QStringLiteral("Paused at end of \u201CSetup\u201D"));
    EXPECT_FALSE(m.toast()->undo);

    m.togglePauseAtChapterEnd();
    m.togglePauseAtChapterEnd();
    EXPECT_EQ(toastText(), QStringLiteral("Chapter stop off"));
}

TEST_F(TickTest, TheFinishedFlagFollowsTheMinuteLeftAtEverySave) {
    struct Case {
        double duration, position;
        bool finished;
    };
    // A video under a minute is finished at its first save; one without a
    // length never is; going back with a minute or more left clears it.
    for (const Case c :
         {Case{50, 1, true}, Case{0, 10, false}, Case{600, 545, true}, Case{600, 540, false}}) {
        SCOPED_TRACE(c.duration);
        makeModel();
        PlayerModel& m = playStored(videoA, c.duration);
        library->update(videoA, true, [](LibraryEntry& e) { e.finished = true; });
        advance(milliseconds(5001));
        fake->tick(c.position);
        EXPECT_EQ(library->entry(videoA)->position, c.position);
        EXPECT_EQ(library->entry(videoA)->finished, c.finished);
        // The next save comes only five seconds after this one.
        fake->tick(c.position + 0.25);
        EXPECT_EQ(library->entry(videoA)->position, c.position);
        EXPECT_EQ(m.currentTime(), c.position + 0.25);
    }
}

TEST_F(TickTest, ALiveStreamFollowsItsWindowAndIsNeverSaved) {
    PlayerModel& m = playStored(videoA, 0, {}, true);
    ASSERT_TRUE(m.isLive());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        std::optional<Player::Range> seekable;
        std::pair<double, double> window;
    };
    const Step steps[] = {
        {Player::Range{100, 400}, {100, 400}},
        {Player::Range{100.4, 400.5}, {100, 400}}, // half a second or less: kept
        {Player::Range{101, 401}, {101, 401}},
        {Player::Range{nan, 405}, {101, 401}},
        {Player::Range{420, 410}, {101, 401}}, // ends before it starts
        {std::nullopt, {101, 401}},
    };
    double t = 300;
    for (const Step& s : steps) {
        fake->seekable = s.seekable;
        fake->tick(t += 0.25);
        EXPECT_EQ(m.liveWindow(), s.window);
    }
    // Every tick tries to save, and a live position is never written; the
    // network observation is still recorded, once.
    fake->log = {PlayerAccessEvent{1, 4000000, 400000, QStringLiteral("http://a/live.m3u8")}};
    advance(milliseconds(5001));
    fake->tick(t += 0.25);
    const double estimate = defaults->get<double>(QString::fromLatin1(Throughput::key), 0);
    EXPECT_GT(estimate, 0);
    for (int i = 0; i < 4; ++i)
        fake->tick(t += 0.25);
    EXPECT_EQ(defaults->get<double>(QString::fromLatin1(Throughput::key), 0), estimate);
    EXPECT_EQ(library->entry(videoA)->position, 0);
}

} // namespace
} // namespace orvane::testing
