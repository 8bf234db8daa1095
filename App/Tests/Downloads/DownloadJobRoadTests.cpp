// The download job's three roads end to end: the fixture server's DASH, HLS
// and progressive media through the real transcoding service, task and
// ffmpeg, into a checked stream copy recorded on the library entry.
#include "DownloadJobFixture.h"
#include "Resolver/ResolverError.h"

#include <QFile>
#include <algorithm>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;

class DownloadJobRoad : public DownloadJobTest {
protected:
    void SetUp() override {
        DownloadJobTest::SetUp();
        if (!realService())
            GTEST_SKIP() << "The transcoding service is not in the bundle.";
        make();
    }

    // A stream copy with the source codecs, the index after the media (no
    // fast start) and the tags.
    void expectStreamCopy(const QString& path, std::vector<std::string> expectedCodecs) {
        const nlohmann::json probed = probe(path);
        EXPECT_EQ(codecs(probed), expectedCodecs);
        const auto boxes = trelix::testing::topLevelBoxes(path.toStdString());
        const auto mdat = std::find(boxes.cbegin(), boxes.cend(), "mdat");
        const auto moov = std::find(boxes.cbegin(), boxes.cend(), "moov");
        EXPECT_TRUE(mdat < moov && moov != boxes.cend()) << ::testing::PrintToString(boxes);
        const auto tags = probed["format"].value("tags", nlohmann::json::object());
        EXPECT_EQ(tags.value("title", ""), "Test Pattern");
        EXPECT_EQ(tags.value("artist", ""), "Fixture Channel");
        EXPECT_EQ(tags.value("comment", ""), std::string("https://youtu.be/") + videoID);
    }
};

TEST_F(DownloadJobRoad, DASHFetchesBothTracksByRangesAndRecordsTheCopy) {
    video(videoID, dashStream(), 12, "de");
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const QString file = *outcome.value;
    EXPECT_EQ(file, Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta));
    expectStreamCopy(file, {"h264", "aac"});

    const auto entry = library->entry(videoID);
    ASSERT_TRUE(entry->download);
    EXPECT_EQ(entry->download->path, file);
    EXPECT_EQ(entry->download->bytes, QFileInfo(file).size());
    EXPECT_EQ(entry->download->quality, Quality::compatible);
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_FALSE(fetchFolderExists());
    EXPECT_TRUE(
        loggedContaining(QStringLiteral("download ") + videoID + " (DASH) → v180 + audio ade"));

    // The chosen tracks only, by ranged requests.
    const std::string video = mediaPath("dash_video_h264_180");
    const std::string audio = mediaPath("dash_audio_aac_de");
    for (const auto& request : server.requests()) {
        EXPECT_TRUE(request.path == video || request.path == audio) << request.path;
        EXPECT_TRUE(request.param("range")) << request.path << "?" << request.query;
    }
}

TEST_F(DownloadJobRoad, AStreamWithoutSoundIsCopiedAsVideoOnly) {
    // A DASH stream with no audio track, and another site's file without a
    // sound track: a plain audio map would match nothing and fail the job.
    StreamRef dash = dashStream();
    dash.dash = std::vector{track("v90", "dash_video_h264_90", false, "avc1.4d400b", 90)};
    video(videoID, dash, 12);
    const auto fromDASH = run(videoID);
    ASSERT_FALSE(fromDASH.error) << fromDASH.errorText();
    expectStreamCopy(*fromDASH.value, {"h264"});
    EXPECT_TRUE(library->entry(videoID)->download);
    EXPECT_TRUE(
        loggedContaining(QStringLiteral("download ") + videoID + " (DASH) → v90 + audio -"));

    StreamRef file;
    file.url = media("dash_video_h264_90");
    file.expires = clock.now().addingSeconds(3600);
    file.direct = true;
    const QString id = "vimeo.4242";
    video(id, file, 12);
    const auto fromFile = run(id);
    ASSERT_FALSE(fromFile.error) << fromFile.errorText();
    EXPECT_THAT(codecs(probe(*fromFile.value)), ElementsAre("h264"));
    EXPECT_TRUE(library->entry(id)->download);
}

TEST_F(DownloadJobRoad, SoundThatMP4CannotHoldEndsInPlainWordsWithoutAFile) {
    // ffmpeg follows its complaint with generic lines; the complaint is what
    // the user is told.
    StreamRef stream;
    stream.url = media("pcm_matroska");
    stream.expires = clock.now().addingSeconds(3600);
    stream.direct = true;
    const QString id = "vimeo.777";
    video(id, stream, 4);
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(id)->meta);
    const auto outcome = run(id);
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->errorDescription(),
              "Download failed: this video's format can't be saved as an MP4.");
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(library->entry(id)->download);
    EXPECT_TRUE(downloads->active().isEmpty());
}

TEST_F(DownloadJobRoad, DASHFetchesInParallelChunks) {
    // Large enough for several 4 MiB chunks per track is not generated here;
    // what shows the concurrency is both tracks in flight at once.
    server.addFault({.path = "/dash/", .prefix = true, .delaySeconds = 1.0});
    video(videoID, dashStream(), 12);
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_GE(server.stats().maxInFlight, 2);
}

TEST_F(DownloadJobRoad, DASHProgressCountsFetchedBytesUpToTheFetchShare) {
    server.addFault({.path = "/dash/", .prefix = true, .bytesPerSecond = 250000});
    video(videoID, dashStream(), 12);
    testing::Outcome<QString> outcome;
    bool done = false;
    auto task = testing::runInto<QString>(
        [&] { return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    std::optional<Downloads::Active> seen;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            clock.advance(std::chrono::milliseconds(250));
            const auto it = downloads->active().constFind(videoID);
            if (it != downloads->active().cend() && it->fraction > 0 && it->fraction < 0.95)
                seen = *it;
            return seen.has_value() || done;
        },
        60000));
    ASSERT_TRUE(seen) << outcome.errorText();
    EXPECT_TRUE(seen->speed && *seen->speed > 0);
    EXPECT_FALSE(seen->job) << "no transcoding job while fetching";
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 60000));
    EXPECT_FALSE(outcome.error) << outcome.errorText();
}

TEST_F(DownloadJobRoad, ALimitAndADestinationMakeAShortSampleThatIsNotRecorded) {
    video(videoID, dashStream(), 12);
    const QString destination = temp.path() + "/sample.mp4";
    const auto outcome = run(videoID, 4.0, destination);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, destination);
    const double seconds = std::stod(probe(destination)["format"].value("duration", "0"));
    EXPECT_NEAR(seconds, 4.0, 0.5);
    EXPECT_FALSE(library->entry(videoID)->download);
    EXPECT_FALSE(fetchFolderExists());
    // Segments of 2 s: 4 s plus 2 s are covered by the first three.
    for (const auto& request : server.requests()) {
        const auto range = request.param("range");
        ASSERT_TRUE(range);
        EXPECT_NE(range->substr(range->find('-') + 1), "") << *range;
    }
}

TEST_F(DownloadJobRoad, ADestinationWithoutALimitIsRecordedThere) {
    video(videoID, dashStream(), 12);
    const QString destination = temp.path() + "/elsewhere.mp4";
    const auto outcome = run(videoID, std::nullopt, destination);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    ASSERT_TRUE(library->entry(videoID)->download);
    EXPECT_EQ(library->entry(videoID)->download->path, destination);
}

TEST_F(DownloadJobRoad, HLSReadsTheChosenVariantAndRenditionWithoutHeaders) {
    StreamRef stream = hlsStream();
    video(videoID, stream, 6, "de");
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    expectStreamCopy(*outcome.value, {"h264", "aac"});
    ASSERT_TRUE(library->entry(videoID)->download);

    EXPECT_EQ(server.requestsTo("/hls/master.m3u8").size(), 1u);
    bool readVideo = false;
    bool readAudio = false;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path.find("video-90"), std::string::npos) << request.path;
        EXPECT_EQ(request.path.find("audio-en"), std::string::npos) << request.path;
        EXPECT_FALSE(request.header("cookie")) << request.path;
        EXPECT_FALSE(request.header("referer")) << request.path;
        readVideo = readVideo || request.path.find("video-180/") != std::string::npos;
        readAudio = readAudio || request.path.find("audio-de/") != std::string::npos;
    }
    EXPECT_TRUE(readVideo);
    EXPECT_TRUE(readAudio);
    EXPECT_TRUE(loggedContaining(QStringLiteral("download ") + videoID + " → 180p avc1"));
}

TEST_F(DownloadJobRoad, DirectReadsTheFileWithItsHeadersAndLearnsItsDuration) {
    StreamRef stream;
    stream.url = media("progressive") + "?sig=1";
    stream.expires = clock.now().addingSeconds(3600);
    stream.direct = true;
    stream.headers = std::map<QString, QString>{{"Referer", "https://site.example/watch"}};
    const QString id = "vimeo.12345";
    video(id, stream, 0);
    const auto outcome = run(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(*outcome.value)), ElementsAre("h264", "aac"));
    EXPECT_NEAR(library->entry(id)->meta.duration, 4.0, 0.1);
    ASSERT_TRUE(library->entry(id)->download);

    const auto requests = server.requestsTo(mediaPath("progressive"));
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_EQ(request.header("referer"), "https://site.example/watch");
    EXPECT_TRUE(loggedContaining("download vimeo.12345 (file) from 127.0.0.1"));
}

TEST_F(DownloadJobRoad, PrivateHeadersReachTheServerThroughTheRelay) {
    testing::FakeEngineFolder folder;
    const QString id = resolvableVideo(
        folder, {{"Referer", "https://site.example/"}, {"Cookie", "session=s3cr3t"}});
    make();
    const auto outcome = run(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(*outcome.value)), ElementsAre("h264", "aac"));
    const auto requests = server.requestsTo(mediaPath("progressive"));
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("cookie"), "session=s3cr3t");
        EXPECT_EQ(request.header("referer"), "https://site.example/");
    }
}

TEST_F(DownloadJobRoad, AFailedFetchLeavesNoTargetNoFolderAndNoRecord) {
    server.addFault({.path = "/dash/", .prefix = true, .status = 404, .body = "gone"});
    video(videoID, dashStream(), 12);
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta);
    const auto outcome = run(videoID);
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(fetchFolderExists());
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_FALSE(library->entry(videoID)->download);
}

TEST_F(DownloadJobRoad, ALeftoverFetchFolderIsReplacedNotReused) {
    const QString folder = DownloadJob::fetchFolder(videoID);
    QDir().mkpath(folder);
    QFile stale(folder + "/v180.mp4");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x'));
    stale.close();
    video(videoID, dashStream(), 12);
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    expectStreamCopy(*outcome.value, {"h264", "aac"});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(DownloadJobRoad, ACancelDuringTheFetchEndsBeforeTheRemux) {
    // Slow enough that the fetch is still out when the cancel comes.
    server.addFault({.path = "/dash/", .prefix = true, .delaySeconds = 2.0});
    video(videoID, dashStream(), 12);
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta);
    testing::Outcome<QString> outcome;
    bool done = false;
    auto task = testing::runInto<QString>(
        [&] { return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    ASSERT_TRUE(testing::waitUntil([&] { return fetchFolderExists(); }));
    downloads->cancel(videoID);
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 60000));
    EXPECT_TRUE(outcome.errorAs<DownloadCancelled>()) << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(fetchFolderExists());
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_FALSE(downloads->isCancelled(videoID));
}

} // namespace
} // namespace orvane
