// The download job's three roads end to end: the fixture server's DASH, HLS
// and progressive media through the real transcoding service, task and
// ffmpeg, into a checked stream copy recorded on the library entry.
#include "DownloadJobFixture.h"
#include "Resolver/ResolverError.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Downloads generated media through the bundled transcoding service and judges the result by
// ffprobe, the library entry and the server's request log. A test stores a stream, may add a
// server fault, and calls run(). Where it has to watch or cancel a running job, it starts the task
// with runInto() and polls with waitUntil(). The derived fixture for broken servers adds direct
// streams and a shared check for damaged copies. SetUp() skips the tests when the service is
// absent and otherwise builds the manager, so a test calls make() itself only after replacing the
// engine.
class DownloadJobRoad : public DownloadJobTest {
protected:
    void SetUp() override {
        DownloadJobTest::SetUp();
        // GTEST_SKIP returns from SetUp(), so make() and the test body are not reached. TearDown()
        // still runs and resets a manager that is null.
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
        // With boxes ftyp, mdat, moov the positions are 1 < 2 and the check passes. A missing mdat
        // yields the end iterator, which is not before moov. A missing moov would satisfy the
        // first half, so the second half rules it out.
        EXPECT_TRUE(mdat < moov && moov != boxes.cend()) << ::testing::PrintToString(boxes);
        const auto tags = probed["format"].value("tags", nlohmann::json::object());
        EXPECT_EQ(tags.value("title", ""), "Test Pattern");
        EXPECT_EQ(tags.value("artist", ""), "Fixture Channel");
        // The link is built from videoID, so this helper suits only downloads stored under that
        // id. Tests with another id compare the codecs alone.
        EXPECT_EQ(tags.value("comment", ""), std::string("https://youtu.be/") + videoID);
    }
};

TEST_F(DownloadJobRoad, DASHFetchesBothTracksByRangesAndRecordsTheCopy) {
    // The entry's language decides the audio: "de" must lead to track ade although the English
    // track is listed first. For video the taller v180 is expected over v90.
    video(videoID, dashStream(), 12, "de");
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    const QString file = *outcome.value;
    EXPECT_EQ(file, Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta));
    expectStreamCopy(file, {"h264", "aac"});

    const auto entry = library->entry(videoID);
    ASSERT_TRUE(entry->download);
    EXPECT_EQ(entry->download->path, file);
    // The recorded size has to be that of the finished file, so it is compared with the file on
    // disk.
    EXPECT_EQ(entry->download->bytes, QFileInfo(file).size());
    EXPECT_EQ(entry->download->quality, Quality::compatible);
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_FALSE(fetchFolderExists());
    EXPECT_TRUE(
        loggedContaining(QStringLiteral("download ") + videoID + " (DASH) → v180 + audio ade"));

    // The chosen tracks only, by ranged requests.
    const std::string video = mediaPath("dash_video_h264_180");
    const std::string audio = mediaPath("dash_audio_aac_de");
    // The log holds every request the server saw, so a single fetch of v90 or of the English audio
    // would fail here. The byte range is looked up as a request parameter, which is why the
    // message prints the query.
    for (const auto& request : server.requests()) {
        EXPECT_TRUE(request.path == video || request.path == audio) << request.path;
        EXPECT_TRUE(request.param("range")) << request.path << "?" << request.query;
    }
}

TEST_F(DownloadJobRoad, AStreamWithoutSoundIsCopiedAsVideoOnly) {
    // A DASH stream with no audio track, and another site's file without a
    // sound track: a plain audio map would match nothing and fail the job.
    StreamRef dash = dashStream();
    // Replaces the four tracks with one, leaving no audio to choose. The log line below then shows
    // "-" in place of an audio id.
    dash.dash = std::vector{track("v90", "dash_video_h264_90", false, "avc1.4d400b", 90)};
    video(videoID, dash, 12);
    const auto fromDASH = run(videoID);
    ASSERT_FALSE(fromDASH.error) << fromDASH.errorText();
    expectStreamCopy(*fromDASH.value, {"h264"});
    EXPECT_TRUE(library->entry(videoID)->download);
    EXPECT_TRUE(
        loggedContaining(QStringLiteral("download ") + videoID + " (DASH) → v90 + audio -"));

    StreamRef file;
    // The same kind of soundless media, now offered as a single file on the direct road, where the
    // stream reference lists no tracks that would reveal the lack of sound beforehand.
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
    // Worked out from the entry, because a failed run returns no path to look at.
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(id)->meta);
    const auto outcome = run(id);
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->errorDescription(),
              "Download failed: this video's format can't be saved as an MP4.");
    // A failure must leave nothing under the video's final name, no download on the entry and no
    // active record.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(library->entry(id)->download);
    EXPECT_TRUE(downloads->active().isEmpty());
}

// Another site's file read by the job itself, from a server that answers
// it wrongly: ffmpeg exits 0 and leaves a well-formed MP4 of what it got.
// The result must be what the user asked for, or no download at all.
class DownloadJobBrokenServer : public DownloadJobRoad {
protected:
    // The progressive fixture remuxed with its index after the media, as
    // many servers and CDNs keep it, served from a route.
    std::string indexLast() {
        // The leading slash has to go: joining a folder with an absolute path in std::filesystem
        // drops the folder.
        const std::filesystem::path source =
            fixtures::MediaFixtures::get().dir() / mediaPath("progressive").substr(1);
        const QString copy = temp.path() + "/index-last.mp4";
        // Without a fast-start flag, ffmpeg's MP4 muxer writes the index once the media is
        // complete, so a plain stream copy gives the wanted layout.
        const auto made =
            fixtures::runCommand({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", source.string(),
                                  "-c", "copy", "-f", "mp4", copy.toStdString()});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto boxes = trelix::testing::topLevelBoxes(copy.toStdString());
        // Confirms the layout the test depends on. With the index in front, a server without
        // ranges would not be put to the same test.
        EXPECT_EQ(boxes.back(), "moov") << ::testing::PrintToString(boxes);
        const std::string path = "/cdn/index-last.mp4";
        server.addRoute({.path = path, .body = bytes.toStdString(), .contentType = "video/mp4"});
        return path;
    }

    // The damaged-copy outcome: reported, logged, nothing left, nothing
    // recorded.
    void expectDamaged(const QString& id, const testing::Outcome<QString>& outcome) {
        const QString target =
            Downloads::folder() + "/" + Downloads::filename(library->entry(id)->meta);
        const auto error = outcome.errorAs<ResolverError>();
        // If the download wrongly succeeds there is no error text, so the message shows the
        // returned path instead. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(error) << (outcome.value ? outcome.value->toStdString() : outcome.errorText());
        EXPECT_EQ(error->errorDescription(), "Download failed: the file came out damaged.");
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(library->entry(id)->download);
        EXPECT_TRUE(
            loggedContaining(QStringLiteral("download ") + id + ": the file came out damaged"));
    }

    // One hour is beyond the fifteen-minute reuse limit, so the job reads this address itself and
    // the engine is not asked.
    StreamRef direct(const std::string& path) const {
        StreamRef stream;
        stream.url = url(path);
        stream.expires = clock.now().addingSeconds(3600);
        stream.direct = true;
        return stream;
    }
};

TEST_F(DownloadJobBrokenServer, AServerThatIgnoresRangesOnAnIndexAtTheEndGivesNoDownload) {
    const std::string path = indexLast();
    // To read a file whose index is last, ffmpeg has to jump to its end and back. This fault makes
    // the server disregard the ranges those jumps rely on.
    server.addFault({.path = path, .ignoreRange = true});
    const QString id = "vimeo.5150";
    video(id, direct(path), 4);
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(id)->meta);
    const auto outcome = run(id);
    // ffmpeg may see the read error itself (-xerror) or leave an empty copy.
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << (outcome.value ? outcome.value->toStdString() : outcome.errorText());
    EXPECT_TRUE(error->errorDescription().startsWith("Download failed: "))
        << error->errorDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(library->entry(id)->download);

    // The same file from a server that honours ranges is a download.
    server.clearFaults();
    // The control run: id, entry and file are unchanged and only the fault is gone, so the earlier
    // failure was the server's doing. It also shows that a failed download can be started again.
    const auto fine = run(id);
    ASSERT_FALSE(fine.error) << fine.errorText();
    EXPECT_THAT(codecs(probe(*fine.value)), ElementsAre("h264", "aac"));
}

TEST_F(DownloadJobBrokenServer, ABodyCutHalfwayGivesNoDownload) {
    // A complete answer that is short: ffmpeg reads to its end and stops.
    const std::string path = mediaPath("dash_video_h264_180");
    const auto size =
        std::filesystem::file_size(fixtures::MediaFixtures::get().dir() / path.substr(1));
    // Integer division: a file of 300,001 bytes would be cut to 150,000. The entry still says 12
    // seconds, more than half of the file can hold.
    server.addFault({.path = path, .truncate = static_cast<std::int64_t>(size / 2)});
    const QString id = "vimeo.5151";
    video(id, direct(path), 12);
    expectDamaged(id, run(id));
}

TEST_F(DownloadJobRoad, DASHFetchesInParallelChunks) {
    // Large enough for several 4 MiB chunks per track is not generated here;
    // what shows the concurrency is both tracks in flight at once.
    server.addFault({.path = "/dash/", .prefix = true, .delaySeconds = 1.0});
    video(videoID, dashStream(), 12);
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    // Fetching one track after the other would never have more than one request open. The
    // one-second delay on both tracks keeps the first open long enough for the second to overlap
    // it.
    EXPECT_GE(server.stats().maxInFlight, 2);
}

TEST_F(DownloadJobRoad, DASHProgressCountsFetchedBytesUpToTheFetchShare) {
    // The rate is held down so that polling can catch the fetch partway.
    server.addFault({.path = "/dash/", .prefix = true, .bytesPerSecond = 250000});
    video(videoID, dashStream(), 12);
    testing::Outcome<QString> outcome;
    bool done = false;
    // Starts the download and returns at once. The task writes to outcome and done by reference,
    // so the test must not return while it still runs.
    auto task = testing::runInto<QString>(
        [&] { return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    std::optional<Downloads::Active> seen;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // The virtual clock does not move by itself, so each poll advances it by 250 ms. A
            // speed can only come from bytes set against elapsed time.
            clock.advance(std::chrono::milliseconds(250));
            const auto it = downloads->active().constFind(videoID);
            // Only a reading above 0 and below 0.95 counts as the fetch phase. It is copied
            // because the active record disappears when the download ends.
            if (it != downloads->active().cend() && it->fraction > 0 && it->fraction < 0.95)
                seen = *it;
            // Stopping on done as well lets an early failure reach the assertion below, which
            // prints its error, instead of using up the 60 seconds.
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
    // ffprobe reports the duration as a string. A missing one becomes "0", which then fails the
    // comparison.
    const double seconds = std::stod(probe(destination)["format"].value("duration", "0"));
    // A stream copy can end only between whole packets, so the length comes close to the limit but
    // does not match it exactly.
    EXPECT_NEAR(seconds, 4.0, 0.5);
    // The limit is what keeps the sample off the entry: the next test gives a destination without
    // one and is recorded.
    EXPECT_FALSE(library->entry(videoID)->download);
    EXPECT_FALSE(fetchFolderExists());
    // Segments of 2 s: 4 s plus 2 s are covered by the first three.
    for (const auto& request : server.requests()) {
        const auto range = request.param("range");
        ASSERT_TRUE(range);
        // A range such as "0-5000" leaves "5000" after the dash. An open range "0-" leaves an
        // empty string, which would mean the whole track was requested for a four-second sample.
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
    // Headers on the stream, so that a job passing them on would be seen.
    StreamRef stream = hlsStream();
    stream.headers = std::map<QString, QString>{{"Cookie", "session=1"},
                                                {"Referer", "https://site.example/watch"}};
    video(videoID, stream, 6, "de");
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    expectStreamCopy(*outcome.value, {"h264", "aac"});
    ASSERT_TRUE(library->entry(videoID)->download);

    // The job reads the master playlist once to choose. A second request would suggest that the
    // transcoder was given the master and not the chosen playlists.
    EXPECT_EQ(server.requestsTo("/hls/master.m3u8").size(), 1u);
    bool readVideo = false;
    bool readAudio = false;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path.find("video-90"), std::string::npos) << request.path;
        EXPECT_EQ(request.path.find("audio-en"), std::string::npos) << request.path;
        EXPECT_FALSE(request.header("cookie")) << request.path;
        EXPECT_FALSE(request.header("referer")) << request.path;
        // The checks above only rule things out and would also pass on an empty log, so these two
        // flags record that the chosen variant and rendition were really read.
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
    // Stored with a duration of 0, so the roughly 4 seconds found on the entry afterwards can only
    // have been learned during the download.
    video(id, stream, 0);
    const auto outcome = run(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(*outcome.value)), ElementsAre("h264", "aac"));
    EXPECT_NEAR(library->entry(id)->meta.duration, 4.0, 0.1);
    ASSERT_TRUE(library->entry(id)->download);

    const auto requests = server.requestsTo(mediaPath("progressive"));
    // The loop below would pass with no requests at all, so their presence is asserted first.
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_EQ(request.header("referer"), "https://site.example/watch");
    EXPECT_TRUE(loggedContaining("download vimeo.12345 (file) from 127.0.0.1"));
}

TEST_F(DownloadJobRoad, PrivateHeadersReachTheServerThroughTheRelay) {
    testing::FakeEngineFolder folder;
    const QString id = resolvableVideo(
        folder, {{"Referer", "https://site.example/"}, {"Cookie", "session=s3cr3t"}});
    // resolvableVideo() has replaced the engine and dropped the manager, so both job and manager
    // are built anew before the run.
    make();
    const auto outcome = run(id);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(*outcome.value)), ElementsAre("h264", "aac"));
    const auto requests = server.requestsTo(mediaPath("progressive"));
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        // Both headers must be on each request for the file. The scripted test of the same stream
        // covers the other half, that neither shows up in the transcoder's arguments.
        EXPECT_EQ(request.header("cookie"), "session=s3cr3t");
        EXPECT_EQ(request.header("referer"), "https://site.example/");
    }
}

TEST_F(DownloadJobRoad, AFailedFetchLeavesNoTargetNoFolderAndNoRecord) {
    // The prefix makes both tracks fail, so the job ends in the fetch and has nothing to remux.
    // Any kind of error is accepted; the test is about what is left behind.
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
    // Named after the track the job is going to fetch and filled with bytes that are no video.
    // Reusing or extending it would spoil the copy, and the codec check would show that.
    QFile stale(folder + "/v180.mp4");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x'));
    // Closing writes out the buffered bytes, so the stale file is complete on disk before the job
    // starts.
    stale.close();
    video(videoID, dashStream(), 12);
    const auto outcome = run(videoID);
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    expectStreamCopy(*outcome.value, {"h264", "aac"});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(DownloadJobRoad, ACancelDuringTheFetchStopsItAndEndsBeforeTheRemux) {
    // So slow that the fetch would run for minutes: the cancel must stop it,
    // not wait for it.
    server.addFault({.path = "/dash/", .prefix = true, .bytesPerSecond = 2000});
    video(videoID, dashStream(), 12);
    const QString target =
        Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta);
    testing::Outcome<QString> outcome;
    bool done = false;
    auto task = testing::runInto<QString>(
        [&] { return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    // Waits for an open request, so that the cancel arrives in the middle of a transfer and not
    // before the fetch has begun.
    ASSERT_TRUE(testing::waitUntil([&] { return server.stats().inFlight > 0; }));
    downloads->cancel(videoID);
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 10000)) << "the fetch ran on";
    // A cancel during the fetch ends in DownloadCancelled. Once the transcoding job runs, a cancel
    // ends in the service's own error instead.
    EXPECT_TRUE(outcome.errorAs<DownloadCancelled>()) << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(fetchFolderExists());
    EXPECT_TRUE(downloads->active().isEmpty());
    // The cancel mark must go with the job, or it would still be set for a later download of the
    // same video.
    EXPECT_FALSE(downloads->isCancelled(videoID));
}

} // namespace
} // namespace orvane
