// Portable copies end to end through the real transcoding service, task and
// ffmpeg: the site road over the fixture server's DASH tracks, and another
// site's download reused or its file remuxed from the fixture server.
#include "PortableCopyFixture.h"

#include <QFile>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Runs whole copies and judges them by probing the files that come out and by the requests that
// reached the server. A main-site video is fetched track by track before its job starts, while
// another site's file is remuxed by a job or copied from a finished download. Tests that look at a
// copy midway slow the server down first, then wait for a visible sign such as the fetch folder or
// the job. Most end by checking that the copy left no traces.
class PortableRoad : public PortableCopyTest {
protected:
    void SetUp() override {
        PortableCopyTest::SetUp();
        // Skipping returns from SetUp at once, and GoogleTest then doesn't run the test body, so
        // nothing touches the clips that were not made.
        if (!realService())
            GTEST_SKIP() << "The transcoding service is not in the bundle.";
        makeClips();
    }
    static bool hasAV1() { return fixtures::MediaFixtures::get().has("dash_video_av1_180"); }
    json::Value av1() const {
        return dashFormat("a180", "dash_video_av1_180", "av01.0.00M.08", "none", 180);
    }
};

TEST_F(PortableRoad, TheSiteRoadTakesAV1WhenOfferedAndElseH264) {
    // The smaller H.264 track comes first and AV1, where there is one, last. It has the same
    // height as the larger H.264 track, so neither place nor size can explain its being chosen.
    json::Value formats = json::Value::array(
        {dashFormat("v90", "dash_video_h264_90", "avc1.4d400b", "none", 90), h264(), english()});
    if (hasAV1())
        formats.push_back(av1());
    mainSite(formats);
    const auto outcome = copy(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const nlohmann::json probed = probe(destination());
    if (hasAV1()) {
        // On this road the result carries the full codec string of the chosen format. Another
        // site's copy gives just the four letters, such as avc1.
        EXPECT_EQ(*outcome.value, (Portable{"av01.0.00M.08", 180}));
        EXPECT_THAT(codecs(probed), ElementsAre("av1", "aac"));
        EXPECT_TRUE(loggedContaining(QStringLiteral("iCloud copy ") + videoID +
                                     " → a180 av01.0.00M.08 + audio aen"));
    } else {
        EXPECT_EQ(*outcome.value, (Portable{"avc1.4d400d", 180}));
        EXPECT_THAT(codecs(probed), ElementsAre("h264", "aac"));
    }
    EXPECT_NEAR(seconds(probed), 12.0, 0.5);
    EXPECT_EQ(comment(probed), std::string("https://youtu.be/") + videoID);
    // The entry's metadata is refreshed, its stream left alone.
    EXPECT_EQ(library->entry(videoID)->meta.title, "Fresh title");
    EXPECT_FALSE(library->entry(videoID)->stream);
    // The track that was passed over must not be fetched, not even in part.
    EXPECT_TRUE(server.requestsTo(mediaPath("dash_video_h264_90")).empty());
    expectNoTraces(videoID);
}

TEST_F(PortableRoad, ALimitFetchesOnlyTheStartAndCutsThere) {
    mainSite(json::Value::array({h264(), english()}));
    const auto outcome = copy(videoID, 4.0);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, (Portable{"avc1.4d400d", 180}));
    EXPECT_NEAR(seconds(probe(destination())), 4.0, 0.5);
    // Each request must name a range with an end. Of "0-999" the part after the hyphen is "999",
    // while an open "0-" would leave an empty string and fail, since it asks for the rest of the
    // track.
    for (const auto& request : server.requests()) {
        const auto range = request.param("range");
        ASSERT_TRUE(range) << request.path;
        EXPECT_NE(range->substr(range->find('-') + 1), "") << *range;
    }
    expectNoTraces(videoID);
}

TEST_F(PortableRoad, WithoutAudioTheCopyIsVideoOnly) {
    // No audio track is offered. The copy must still succeed, and the log shows a hyphen where the
    // audio id would be.
    mainSite(json::Value::array({h264()}));
    const auto outcome = copy(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(destination())), ElementsAre("h264"));
    EXPECT_TRUE(loggedContaining(QStringLiteral("iCloud copy ") + videoID +
                                 " → v180 avc1.4d400d + audio -"));
}

TEST_F(PortableRoad, NeitherAV1NorH264IsNoPlayableStream) {
    // A VP9 track and a muxed file the player could use; no portable track.
    json::Value muxed{{"format_id", "18"},
                      {"url", media("progressive").toStdString()},
                      {"vcodec", "avc1.42001E"},
                      {"acodec", "mp4a.40.2"},
                      {"ext", "mp4"},
                      {"height", 180}};
    mainSite(json::Value::array(
        {dashFormat("vp9", "codec_vp9", "vp09.00.10.08", "none", 180), english(), muxed}));
    // A file already at the destination shows when the refusal comes: it must happen before the
    // destination is touched, so the 7 bytes of "keep me" are still there afterwards.
    QFile existing(destination());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    const auto outcome = copy(videoID);
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), ResolverError::Kind::noPlayableStream);
    EXPECT_EQ(QFileInfo(destination()).size(), 7);
    // The metadata is fresh although the copy failed, so it is stored before the lack of a track
    // ends the copy.
    EXPECT_EQ(library->entry(videoID)->meta.title, "Fresh title");
    expectNoTraces(videoID);
}

TEST_F(PortableRoad, ProgressRisesWhileFetchingAndIsGoneAtTheEnd) {
    // Without the slower server the fetch could be over before the loop below sees a value in
    // between.
    server.addFault({.path = "/dash/", .prefix = true, .bytesPerSecond = 150000});
    mainSite(json::Value::array({h264(), english()}));
    begin(videoID);
    std::optional<double> seen;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            clock.advance(std::chrono::milliseconds(300));
            const auto it = downloads->portableActive().constFind(videoID);
            // Zero is the start and values from 0.95 on are too near the end, so only a value
            // strictly between them counts as rising progress.
            if (it != downloads->portableActive().cend() && *it > 0 && *it < 0.95)
                seen = *it;
            // Stopping at done as well lets a copy that fails early show its error in the next
            // assertion instead of running into the time limit.
            return seen.has_value() || done;
        },
        60000));
    ASSERT_TRUE(seen) << outcome.errorText();
    EXPECT_TRUE(QFileInfo::exists(PortableCopy::fetchFolder(videoID)));
    EXPECT_FALSE(downloads->portableJobs().contains(videoID)) << "no job while fetching";
    // Cancelling reaches only the job: the fetch goes on.
    downloads->cancelPortable(videoID);
    // The cancel above came while there was no job yet, so the copy has to reach its normal end
    // without an error.
    awaitEnd();
    EXPECT_FALSE(outcome.error) << outcome.errorText();
    expectNoTraces(videoID);
}

TEST_F(PortableRoad, StoppingTheFetchEndsTheCopyWithoutAFile) {
    server.addFault({.path = "/dash/", .prefix = true, .bytesPerSecond = 50000});
    mainSite(json::Value::array({h264(), english()}));
    begin(videoID);
    // The fetch folder is the sign that fetching has begun. A stop requested earlier could end the
    // copy before it had anything to clean up.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return QFileInfo::exists(PortableCopy::fetchFolder(videoID)) || done; }));
    stop.request_stop();
    awaitEnd();
    // Only the fact of an error is checked, not its type.
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(QFileInfo::exists(destination()));
    expectNoTraces(videoID);
}

TEST_F(PortableRoad, AnH264DownloadOfAnotherSiteIsCopiedAsItIs) {
    const QString id = "vimeo.42";
    downloaded(id);
    const QString file = library->entry(id)->download->path;
    // Counts the changes of the progress map over the whole copy. A finished file is copied
    // without a job or a fetch, so there is no progress to report in between.
    QSignalSpy changes(downloads.get(), &Downloads::portableActiveChanged);
    const auto outcome = copy(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, (Portable{"avc1", 180}));
    QFile copied(destination());
    QFile original(file);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(changes.count(), 2) << "only the entry's start and end";
    expectNoTraces(id);
}

TEST_F(PortableRoad, ALimitRemuxesAnotherSitesFileFromTheSite) {
    const QString id = otherSite("progressive", 4, {{"Referer", "https://site.example/"}});
    // The entry gets a finished download of the same video. Without a limit that file would be
    // copied as in the test above, but it is the whole film, so a limit must go back to the site.
    library->update(id, true, [&](LibraryEntry& entry) {
        entry.download = DownloadInfo{
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
            Quality::compatible, 1, clock.now()};
    });
    const auto outcome = copy(id, 2.0);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, (Portable{"avc1", 180}));
    EXPECT_NEAR(seconds(probe(destination())), 2.0, 0.3);
    const auto requests = server.requestsTo(mediaPath("progressive"));
    ASSERT_FALSE(requests.empty());
    // The header named in the site's format has to come with each request for the file, since a
    // site may refuse requests without it.
    for (const auto& request : requests)
        EXPECT_EQ(request.header("referer"), "https://site.example/");
    ASSERT_TRUE(library->entry(id)->stream);
    // This road stores the resolved stream in the entry, marked as direct, whereas the site road
    // leaves the stream unset.
    EXPECT_TRUE(library->entry(id)->stream->direct.value_or(false));
    expectNoTraces(id);
}

TEST_F(PortableRoad, AnotherSitesResultMustBeH264OrHEVC) {
    const QString id = otherSite("codec_hevc_hvc1");
    auto outcome = copy(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, (Portable{"hvc1", 180}));

    // The same page now answers with a VP9 file, so the second copy has the same id and
    // destination as the first.
    catalogue.clear();
    otherSite("codec_vp9");
    outcome = copy(id);
    EXPECT_EQ(failureText(outcome), "This video's format (vp09) doesn't play on iPhone and iPad.");
    // The first copy left a good file at this path, so the failed one has removed it as well. The
    // codec is judged on the finished file, after the destination has been written.
    EXPECT_FALSE(QFileInfo::exists(destination()));
    expectNoTraces(id);
}

TEST_F(PortableRoad, CancelDuringAnotherSitesRemuxStopsTheJob) {
    // Keeps the remux running long enough to be cancelled.
    server.addFault({.path = mediaPath("progressive"), .bytesPerSecond = 20000});
    const QString id = otherSite("progressive", 4);
    begin(id);
    // Cancelling reaches only a job, so the test has to wait for one. A cancel sent before that
    // would do nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return downloads->portableJobs().contains(id) || done; }));
    ASSERT_FALSE(done) << outcome.errorText();
    downloads->cancelPortable(id);
    awaitEnd();
    // The cancel arrives as the transcoder's own error, not as a ResolverError.
    const auto error = outcome.errorAs<trelix::FFmpegError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(destination()));
    expectNoTraces(id);
}

} // namespace
} // namespace orvane
