// Clip export end to end through the real transcoding service, task and
// ffmpeg: from a download, a stored HLS stream, DASH tracks and another
// site's file, each cut on its inputs to the stretch asked for.
#include "ClipExportFixture.h"
#include "FakeEngineFolder.h"

#include <gmock/gmock.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Exports short clips with the real service and judges them by the probed result and by the
// requests the fixture's server received. SetUp prepares the manager without a scripted client and
// skips the test when the service is missing. The tests store one source each, export a stretch of
// it, then check codecs, length and tags, or that no file is left after a failure or a stop.
class ClipRoad : public ClipExportTest {
protected:
    void SetUp() override {
        ClipExportTest::SetUp();
        // GTEST_SKIP returns from SetUp, so makeClips is not reached and the test body does not
        // run.
        if (!realService())
            GTEST_SKIP() << "The transcoding service is not in the bundle.";
        makeClips();
    }
};

TEST_F(ClipRoad, ADownloadIsCutFromDiskWithoutTheNetwork) {
    downloaded(videoID);
    const auto outcome = exportClip(videoID, 1, 3, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const nlohmann::json probed = probe(destination());
    EXPECT_THAT(codecs(probed), ElementsAre("h264", "aac"));
    // Packets are copied whole, so the cut can't fall on an exact time: 3 − 1 gives 2 s, with 0.3
    // s allowed either way.
    EXPECT_NEAR(seconds(probed), 2.0, 0.3);
    // A start at 1 s leaves the link plain, whereas the DASH test's start at 6 s adds ?t=6.
    EXPECT_EQ(comment(probed), std::string("https://youtu.be/") + videoID);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(loggedContaining(QStringLiteral("clip ") + videoID + " 1–3 → clip.mp4"));
}

TEST_F(ClipRoad, AStartBeforeTheVideoIsClampedWithoutLengtheningTheClip) {
    downloaded(videoID);
    // The start moves to 0 and the end stays at 2, so the clip lasts 2 s. Keeping the requested
    // length of 2 − (−5) = 7 s would run past the end asked for.
    const auto outcome = exportClip(videoID, -5, 2, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_NEAR(seconds(probe(destination())), 2.0, 0.3);
}

TEST_F(ClipRoad, AStoredHLSStreamIsReadOverTheStretchOnly) {
    video(videoID, hlsStream(), 6, "de");
    const auto outcome = exportClip(videoID, 2, 4, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const nlohmann::json probed = probe(destination());
    EXPECT_THAT(codecs(probed), ElementsAre("h264", "aac"));
    EXPECT_NEAR(seconds(probed), 2.0, 0.3);
    // The master playlist is fetched once for the whole export, not once to choose a variant and
    // again to read it.
    EXPECT_EQ(server.requestsTo("/hls/master.m3u8").size(), 1u);
    // The loop alone would also pass if no audio had been read, so the flag demands at least one
    // request for the German track.
    bool readGerman = false;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path.find("audio-en"), std::string::npos) << request.path;
        readGerman = readGerman || request.path.find("audio-de/") != std::string::npos;
    }
    EXPECT_TRUE(readGerman);
}

TEST_F(ClipRoad, DASHTracksAreReadRemotelyAndTheLinkOpensAtTheStart) {
    video(videoID, dashStream(), 12);
    const auto outcome = exportClip(videoID, 6, 8, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const nlohmann::json probed = probe(destination());
    EXPECT_THAT(codecs(probed), ElementsAre("h264", "aac"));
    EXPECT_NEAR(seconds(probed), 2.0, 0.3);
    EXPECT_EQ(comment(probed), std::string("https://youtu.be/") + videoID + "?t=6");
    // The 180 track is read and the 90 track gets no request, so the choice is made without
    // touching the media of the track left out.
    EXPECT_FALSE(server.requestsTo(mediaPath("dash_video_h264_180")).empty());
    EXPECT_TRUE(server.requestsTo(mediaPath("dash_video_h264_90")).empty());
}

TEST_F(ClipRoad, DASHWithoutAnAudioTrackGivesAVideoOnlyClip) {
    StreamRef stream = dashStream();
    // Replaces the whole track list with one video track, leaving no second input to take sound
    // from.
    stream.dash = std::vector{track("v180", "dash_video_h264_180", false, "avc1.4d400d", 180)};
    video(videoID, stream, 12);
    const auto outcome = exportClip(videoID, 2, 4, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(destination())), ElementsAre("h264"));
}

TEST_F(ClipRoad, AnotherSitesFileIsReadWithTheHeadersItsServerWants) {
    StreamRef stream = directStream("progressive");
    stream.headers = std::map<QString, QString>{{"Referer", "https://site.example/watch"}};
    const QString id = "vimeo.12345";
    video(id, stream, 4);
    const auto outcome = exportClip(id, 1, 3, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_NEAR(seconds(probe(destination())), 2.0, 0.3);
    const auto requests = server.requestsTo(mediaPath("progressive"));
    // Without this check the loop below would pass on an empty list. It looks at every request,
    // since one file may be read in several.
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_EQ(request.header("referer"), "https://site.example/watch");
}

TEST_F(ClipRoad, AFreshResolveStoresTheStreamAndPrivateHeadersGoThroughTheRelay) {
    testing::FakeEngineFolder folder;
    const QString id = resolvableVideo(folder, {{"Cookie", "session=s3cr3t"}});
    // makeClips copies the engine pointer as it stands when called, so it runs again after
    // resolvableVideo for the manager to use the present engine.
    makeClips();
    const auto outcome = exportClip(id, 1, 3, destination());
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const nlohmann::json probed = probe(destination());
    EXPECT_NEAR(seconds(probed), 2.0, 0.3);
    // The tags are the entry's as it was when the export began.
    EXPECT_EQ(probed["format"]["tags"].value("title", ""), "Old title");
    const auto entry = library->entry(id);
    ASSERT_TRUE(entry->stream);
    EXPECT_TRUE(entry->stream->direct.value_or(false));
    // The library already has the new title while the clip carries the old one, so the entry did
    // change during the export.
    EXPECT_EQ(entry->meta.title, "Launch film");
    const auto requests = server.requestsTo(mediaPath("progressive"));
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_EQ(request.header("cookie"), "session=s3cr3t");
}

TEST_F(ClipRoad, SoundThatMP4CannotHoldEndsInPlainWordsWithoutAFile) {
    const QString id = "vimeo.777";
    video(id, directStream("pcm_matroska"), 4);
    const auto outcome = exportClip(id, 1, 3, destination());
    // failureText is set only for a ResolverError, so this also shows that the transcoder's
    // failure was turned into one with a readable message.
    EXPECT_EQ(failureText(outcome),
              "The clip couldn't be saved: this video's format can't be saved as an MP4.")
        << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ClipRoad, ACancelledExportLeavesNoFile) {
    // The slow transfer keeps the export running until the stop arrives; at full speed so short a
    // file could be finished first.
    server.addFault({.path = mediaPath("progressive"), .bytesPerSecond = 20000});
    const QString id = "vimeo.12345";
    video(id, directStream("progressive"), 4);
    // The stop source, outcome and flag are declared before the task that refers to them, so they
    // are destroyed after it.
    std::stop_source stop;
    testing::Outcome<bool> outcome;
    bool done = false;
    auto task = testing::runInto<bool>(
        [&] { return exporting(downloads.get(), id, 0, 4, destination(), stop.get_token()); },
        outcome, done);
    // Waiting until the file exists makes its absence at the end proof of a removal. An export
    // that ends early also stops the wait, and the next line then prints its error.
    ASSERT_TRUE(testing::waitUntil([&] { return QFileInfo::exists(destination()) || done; }));
    ASSERT_FALSE(done) << outcome.errorText();
    stop.request_stop();
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 60000));
    const auto error = outcome.errorAs<trelix::FFmpegError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

} // namespace
} // namespace orvane
