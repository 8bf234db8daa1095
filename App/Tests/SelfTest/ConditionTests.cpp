// The run's conditions on the player model driven by the scripted player, and
// its selections and texts.
#include "Downloads/VideoCodec.h"
#include "ModelFixture.h"
#include "QStringPrinter.h"
#include "SelfTest/RunConditions.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace RunConditions;

class ConditionTest : public testing::ModelFixture {
protected:
    // Makes the model before playing the stored video on it. The reference returned is the model
    // the conditions are built on, while the fixture's fake player moves it.
    PlayerModel& playing(const std::vector<Chapter>& chapters = {}) {
        makeModel();
        return playStored(QStringLiteral("aaaaaaaaaaa"), 600, chapters);
    }
};

TEST_F(ConditionTest, PlaybackThresholdsAreStrictOrInclusiveAsWritten) {
    PlayerModel& m = playing();
    // Conditions are built once and called many times; each call reads the model as it is then, so
    // the same object goes from false to true as the player ticks.
    const Condition starts = playbackStarts(m);
    const Condition offline = playingOffline(m);
    fake->tick(0.5);
    EXPECT_FALSE(starts());
    fake->tick(0.51);
    EXPECT_TRUE(starts());
    fake->tick(6);
    // Exactly 6 must not count, just as exactly 0.5 did not above.
    EXPECT_FALSE(offline());
    fake->tick(6.25);
    EXPECT_TRUE(offline());

    // Exact binary values at the thresholds: 6.25 is the position.
    EXPECT_TRUE(near(m, 8.24)());
    EXPECT_FALSE(near(m, 8.25)()) << "a difference of 2 is not below 2";
    // The position may fall slightly short of the target: 6.34 is 0.09 ahead of 6.25 and passes,
    // 6.36 is 0.11 ahead and does not.
    EXPECT_TRUE(skipped(m, 6.34)());
    EXPECT_FALSE(skipped(m, 6.36)());
    // The margin is 2.5 and strict: 8.74 is 2.49 away, while 8.75 is exactly 2.5 away and fails.
    EXPECT_TRUE(playingAfterDeepSeek(m, 8.74)());
    EXPECT_FALSE(playingAfterDeepSeek(m, 8.75)());

    fake->pause();
    // The pause has to reach the model before the conditions are read, which the ASSERT confirms.
    settle();
    ASSERT_FALSE(m.isPlaying());
    EXPECT_FALSE(starts()) << "paused, whatever the position";
    EXPECT_FALSE(playingAfterDeepSeek(m, 0)());
    // 6.75 is exactly 0.5 past the position and still counts; 6.76 is 0.51 past and does not.
    EXPECT_TRUE(pausedAtChapterEnd(m, 6.75)()) << "inclusive";
    EXPECT_FALSE(pausedAtChapterEnd(m, 6.76)());
}

TEST_F(ConditionTest, APictureCountsOnceItsHeightIsKnown) {
    PlayerModel& m = playing();
    const Condition decoded = pictureDecoded(m);
    EXPECT_FALSE(decoded()) << "nothing decoded yet";
    // A width alone is not enough; the height must be above zero too.
    fake->presentation = QSize(320, 0);
    EXPECT_FALSE(decoded());
    fake->presentation = QSize(320, 180);
    EXPECT_TRUE(decoded());
}

TEST_F(ConditionTest, DoubleSpeedMeansExactlyTwo) {
    PlayerModel& m = playing();
    const Condition twice = doubleSpeed(m);
    // Values 0.01 to either side must fail, so a tolerance that wide would break this test.
    for (const auto& [rate, holds] : std::vector<std::pair<double, bool>>{
             {1.99, false}, {2.01, false}, {2.0, true}, {1.0, false}}) {
        fake->setRate(rate);
        EXPECT_EQ(twice(), holds) << rate;
    }
}

TEST_F(ConditionTest, UpNextAndDownloads) {
    PlayerModel& m = playing();
    const QString id = QStringLiteral("aaaaaaaaaaa");
    // Needs two things at once: the video has left the queue and playback is still near its start.
    // At 10 only the queue entry holds it back; at 60 only the position does.
    const Condition again = playedFromUpNext(m, id);
    library->playNext({id});
    fake->tick(10);
    EXPECT_FALSE(again()) << "still queued";
    library->removeFromUpNext({id});
    EXPECT_TRUE(again());
    fake->tick(60);
    EXPECT_FALSE(again());

    const Condition recorded = downloadRecorded(m, *downloads, id);
    EXPECT_FALSE(recorded());
    // Stopped holds with nothing active even though no download was ever recorded, so it does not
    // by itself mean success.
    EXPECT_TRUE(downloadStopped(*downloads, id)());
    EXPECT_FALSE(downloadRunning(*downloads, id)());
    downloads->setActive(id, {});
    EXPECT_TRUE(downloadRunning(*downloads, id)());
    // Writes the record while the download is still active, to show that recorded needs both the
    // library entry and the end of the activity.
    library->update(id, true, [](LibraryEntry& entry) {
        entry.download = DownloadInfo{QStringLiteral("/x.mp4"), DownloadQuality::compatible, 1, {}};
    });
    EXPECT_FALSE(recorded()) << "still running";
    downloads->removeActive(id);
    EXPECT_TRUE(recorded());
    // An unknown id is not active either, so it is the absent record that makes this false.
    EXPECT_FALSE(downloadRecorded(m, *downloads, QStringLiteral("unknown"))());
}

TEST_F(ConditionTest, StatesThatStartUnset) {
    PlayerModel& m = playing();
    EXPECT_FALSE(translatedCaptions(m)());
    EXPECT_FALSE(captionShowing(m)());
    EXPECT_FALSE(storyboardArrived(m)());
    EXPECT_FALSE(liveWindowOpen(m)());
    // The expected value is worked out from the model's current state and not fixed at false, so
    // the test holds whichever state the comments are in.
    EXPECT_EQ(commentsSettled(m)(), m.commentsState() != TranscriptState::none &&
                                        m.commentsState() != TranscriptState::loading);
}

TEST_F(ConditionTest, ChapterEndOnlyWhenAnotherChapterFollows) {
    const std::vector<Chapter> chapters = {{0, 100, "A"}, {100, 250, "B"}, {250, 600, "C"}};
    PlayerModel& m = playing(chapters);
    EXPECT_EQ(chapterEnd(m, 50), 100);
    EXPECT_EQ(chapterEnd(m, 120), 250);
    // 300 lies in C, the last chapter, so there is no end to stop at, although C itself ends at
    // 600.
    EXPECT_EQ(chapterEnd(m, 300), std::nullopt);
}

TEST(RunSelections, NextChapterTarget) {
    const std::vector<Chapter> chapters = {{0, 10, "a"}, {10, 30, "b"}, {30, 90, "c"}};
    EXPECT_EQ(nextChapterTarget(chapters, 0), 10);
    // 10 is 1.5 after 8.5 and qualifies. From 9 it is exactly 1 after, so the choice moves on to
    // 30.
    EXPECT_EQ(nextChapterTarget(chapters, 8.5), 10);
    EXPECT_EQ(nextChapterTarget(chapters, 9), 30) << "must begin more than 1 s after";
    // The last start, 30, is only 1 after 29, so nothing qualifies and the result falls back to 0,
    // as it does for an empty list.
    EXPECT_EQ(nextChapterTarget(chapters, 29), 0);
    EXPECT_EQ(nextChapterTarget({}, 5), 0);
}

TEST(RunSelections, SkippableSegmentIsTheFirstAutoSkippedOne) {
    const std::vector<SkipSegment> segments = {
        {"1", 5, 9, "intro"}, {"2", 20, 40, "selfpromo"}, {"3", 50, 60, "sponsor"}};
    // The intro comes first but is passed over, and the selfpromo wins over the later sponsor
    // because it is earlier in the list.
    EXPECT_EQ(skippableSegment(segments)->id, "2");
    EXPECT_EQ(skippableSegment({{"1", 5, 9, "music_offtopic"}}), std::nullopt);
    EXPECT_EQ(skippableSegment({{"1", 5, 9, "interaction"}})->id, "1");
}

TEST(RunTexts, Formats) {
    EXPECT_EQ(
        engineLocationText(QString("2024.05.01"), "/opt/Orvane.app/Contents/Resources/engine"),
        "yt-dlp 2024.05.01 from Resources/engine");
    // The path is cut after the last "Contents/", so two of them leave just "c"; a path without
    // one is kept whole. An unknown version prints as "?".
    EXPECT_EQ(engineLocationText(std::nullopt, "/a/Contents/b/Contents/c"), "yt-dlp ? from c");
    EXPECT_EQ(engineLocationText(QString("1"), "/usr/share/engine"),
              "yt-dlp 1 from /usr/share/engine");

    CaptionTrack automatic{"en", "English", true, "u", std::nullopt};
    CaptionTrack written{"de", "Deutsch", false, "u", QString("vtt")};
    EXPECT_EQ(captionListEntry(automatic), "auto-en");
    EXPECT_EQ(captionListEntry(written), "de (creator)");
    EXPECT_EQ(selectedCaptionText(automatic), "English, auto-generated");
    EXPECT_EQ(selectedCaptionText(written), "Deutsch, written by the creator");

    // Seconds are cut off, not rounded: 75.9 gives 1:15. Hours appear only when needed, as 3725 is
    // 1 h, 2 min and 5 s.
    EXPECT_EQ(segmentText({"1", 75.9, 90, "sponsor"}), "sponsor@1:15");
    EXPECT_EQ(segmentText({"1", 3725, 3800, "intro"}), "intro@1:02:05");
    EXPECT_EQ(audioTracksText({"English", "Deutsch"}, QString("Deutsch")),
              "English, Deutsch \u00b7 selected: Deutsch");
    // Without tracks the part before the separator stays empty, and a dash stands for no
    // selection.
    EXPECT_EQ(audioTracksText({}, std::nullopt), " \u00b7 selected: -");
    EXPECT_EQ(tileSizeText(QImage(160, 90, QImage::Format_RGB32)), "160x90");
    // The image carries no time, so "0:08" is a fixed part of the text.
    EXPECT_EQ(frameText(QImage(320, 180, QImage::Format_RGB32)), "320x180 frame at 0:08");
    EXPECT_EQ(frameText(std::nullopt), std::nullopt);
    EXPECT_EQ(codecText(VideoCodec{"avc1", 720}), "avc1");
    EXPECT_EQ(codecText(std::nullopt), std::nullopt);
}

TEST(RunSelections, ShortResultsAndMissingLicences) {
    std::vector<SearchResult> results(4);
    results[0].id = "a";
    // Exactly 1200 is already too long, while 1199.9 is short. The expected ids also fix that the
    // input order is kept.
    results[0].duration = 1200;
    results[1].id = "b";
    results[1].duration = 1199.9;
    results[2].id = "c"; // no duration counts as short
    results[3].id = "d";
    results[3].duration = 3600;
    std::vector<QString> ids;
    for (const SearchResult& result : shortResults(results))
        ids.push_back(result.id);
    EXPECT_EQ(ids, (std::vector<QString>{"b", "c"}));

    std::vector<Attribution> rows(3);
    rows[0].name = "has text";
    rows[0].file = "a.txt";
    rows[1].name = "lacks text";
    rows[1].file = "b.txt";
    // This row names no file. The lookup below has a text only for a.txt, so its absence from the
    // result shows that rows without a file are not reported.
    rows[2].name = "no file";
    const auto text = [](const QString& file) -> std::optional<QString> {
        return file == "a.txt" ? std::optional<QString>("licence") : std::nullopt;
    };
    EXPECT_EQ(withoutLicenceText(rows, text), QStringList{"lacks text"});
}

} // namespace
} // namespace orvane
