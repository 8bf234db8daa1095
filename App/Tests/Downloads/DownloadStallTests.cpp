// Downloads from servers that stop sending or send slowly, through the real
// transcoding service, task and ffmpeg: a stalled input fails the job within
// the read time-out and the queue goes on; a copy in progress or cut short
// never lies in the download folder under the video's name, and the start's
// sweep of copies cut short never takes one under way.
#include "DownloadJobFixture.h"
#include "Downloads/RemuxSteps.h"
#include "Resolver/ResolverError.h"

#include <QElapsedTimer>
#include <QFile>
#include <filesystem>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

const QString stoppedSending = QStringLiteral("Download failed: the server stopped sending.");

class DownloadStallTest : public DownloadJobTest {
protected:
    void SetUp() override {
        DownloadJobTest::SetUp();
        if (!realService())
            GTEST_SKIP() << "The transcoding service is not in the bundle.";
    }

    StreamRef direct(const std::string& path, bool isHLS = false) const {
        StreamRef stream;
        stream.url = url(path);
        stream.expires = clock.now().addingSeconds(3600);
        stream.direct = true;
        stream.isHLS = isHLS;
        return stream;
    }
    QString targetOf(const QString& id) const {
        return Downloads::folder() + "/" + Downloads::filename(library->entry(id)->meta);
    }
    // The server's requests and the folder's partial copies, for a failure.
    std::string transferState() const {
        std::string state = "partials: " + partials().join(", ").toStdString() + "; requests:";
        for (const fixtures::RecordedRequest& request : server.requests())
            state += " " + request.method + " " + request.path + " " +
                     request.range.value_or("-") + " sent " + std::to_string(request.bytesSent) +
                     (request.finished ? " finished" : " open") +
                     (request.aborted ? " aborted" : "") + ";";
        for (const QString& line : Log::tail())
            state += "\n  " + line.toStdString();
        return state;
    }
    std::int64_t sizeOf(const std::string& path) const {
        return static_cast<std::int64_t>(
            std::filesystem::file_size(fixtures::MediaFixtures::get().dir() / path.substr(1)));
    }
};

TEST_F(DownloadStallTest, AServerThatStopsSendingFailsTheJobWithinTheReadTimeOut) {
    readTimeout = 2s;
    make();
    const std::string progressive = mediaPath("progressive");
    struct Case {
        const char* name;
        std::function<void()> fault;
        StreamRef stream;
        double duration;
    };
    const auto& liveMedia = fixtures::MediaFixtures::get().item("hls_live");
    fixtures::LiveRoute live{.path = "/stall/live.m3u8",
                             .segmentSeconds = liveMedia["segment_duration"].get<double>()};
    for (const auto& segment : liveMedia["segments"]) {
        std::string path = "/";
        path += segment.get<std::string>();
        live.segments.push_back(std::move(path));
    }
    server.addLiveRoute(live);
    const std::vector<Case> cases{
        // Its length unknown, the job asks ffprobe first: that wait ends it.
        {"headers, then nothing, before the length is known",
         [&] { server.addFault({.path = progressive, .stallAfter = 0}); }, direct(progressive), 0},
        {"headers, then nothing", [&] { server.addFault({.path = progressive, .stallAfter = 0}); },
         direct(progressive), 4},
        // ffmpeg ends a read that timed out as if the file ended there.
        {"a third of the file, then nothing",
         [&] { server.addFault({.path = progressive, .stallAfter = sizeOf(progressive) / 3}); },
         direct(progressive), 4},
        {"a variant playlist that never comes",
         [&] { server.addFault({.path = "/hls/video-180/index.m3u8", .stallAfter = 0}); },
         hlsStream(), 6},
        // The HLS demuxer passes over segments that time out without a
        // word: the probe's deadline ends it, or the copy's own watch.
        {"a live window whose segments all stall",
         [&] { server.addFault({.path = "/hls/live/seg-", .prefix = true, .stallAfter = 0}); },
         direct("/stall/live.m3u8", true), 0},
        {"a live window whose segments all stall, its length known",
         [&] { server.addFault({.path = "/hls/live/seg-", .prefix = true, .stallAfter = 0}); },
         direct("/stall/live.m3u8", true), 60},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        c.fault();
        const QString id = QStringLiteral("vimeo.%1").arg(++n);
        video(id, c.stream, c.duration);
        QElapsedTimer timer;
        timer.start();
        const auto outcome = run(id);
        const auto error = outcome.errorAs<ResolverError>();
        ASSERT_TRUE(error) << (outcome.value ? outcome.value->toStdString() : outcome.errorText());
        EXPECT_EQ(error->errorDescription(), stoppedSending);
        EXPECT_LT(timer.elapsed(), 20000) << "three read time-outs at most";
        EXPECT_FALSE(QFileInfo::exists(targetOf(id)));
        EXPECT_TRUE(partials().isEmpty());
        EXPECT_FALSE(library->entry(id)->download);
        EXPECT_TRUE(downloads->active().isEmpty());
        EXPECT_TRUE(loggedContaining("download " + id + ": the server stopped sending"));
    }
}

// The application's own time-out, through the queue: the stalled video fails
// in time and the next one in the queue is downloaded.
TEST_F(DownloadStallTest, AStalledDownloadFailsInThirtySecondsAndTheQueueGoesOn) {
    const std::string stalled = mediaPath("progressive");
    server.addFault({.path = stalled, .stallAfter = 0});
    video("vimeo.stalled", direct(stalled), 4);
    video("vimeo.fine", direct(mediaPath("dash_video_h264_180")), 12);
    library->request("vimeo.stalled");
    library->request("vimeo.fine");
    // The queue's own short waits run on the virtual clock.
    const auto pumped = [&](const std::function<bool()>& condition) {
        return [&, condition] {
            clock.advance(50ms);
            return condition();
        };
    };
    QElapsedTimer timer;
    timer.start();
    make();
    ASSERT_TRUE(testing::waitUntil(
        pumped([&] { return downloads->failed().contains("vimeo.stalled"); }), 60000));
    const qint64 failedAfter = timer.elapsed();
    EXPECT_EQ(downloads->failed().value("vimeo.stalled"), stoppedSending);
    EXPECT_GE(failedAfter, 25000) << "the read time-out is the application's thirty seconds";
    EXPECT_LT(failedAfter, 35000);
    ASSERT_TRUE(testing::waitUntil(
        pumped([&] { return library->entry("vimeo.fine")->download.has_value(); }), 60000))
        << "the queue moved on";
    EXPECT_FALSE(QFileInfo::exists(targetOf("vimeo.stalled")));
    EXPECT_TRUE(partials().isEmpty());
}

TEST_F(DownloadStallTest, ACopyUnderWayOrCutShortIsNeverUnderTheVideosName) {
    const std::string progressive = mediaPath("progressive");
    // Half the media, then nothing until the test has looked: the copy is
    // under way for as long as that takes, however slow the machine.
    const int held = server.addFault({.path = progressive, .holdAfter = sizeOf(progressive) / 2});
    make();
    const QString id = QStringLiteral("vimeo.slow");
    video(id, direct(progressive), 4);
    const QString target = targetOf(id);
    // An earlier copy under the name stays until a checked one replaces it.
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier copy");
    earlier.close();

    testing::Outcome<QString> outcome;
    bool done = false;
    auto task = testing::runInto<QString>(
        [&] { return downloads->start(id, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    // The copy is under way: its media is still coming in.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return server.stats().inFlight > 0 && !partials().isEmpty(); }, 30000))
        << transferState();
    EXPECT_FALSE(done);
    QFile under(target);
    ASSERT_TRUE(under.open(QIODevice::ReadOnly));
    EXPECT_EQ(under.readAll(), "earlier copy") << "the copy is written beside the name";
    under.close();
    server.release(held);
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 60000));
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_THAT(codecs(probe(target)), ::testing::ElementsAre("h264", "aac"));
    EXPECT_TRUE(partials().isEmpty());

    // A quit during a slow copy: the manager and its service go away.
    library->update(id, true, [](LibraryEntry& entry) { entry.download.reset(); });
    QFile::remove(target);
    done = false;
    outcome = {};
    const int heldAgain =
        server.addFault({.path = progressive, .holdAfter = sizeOf(progressive) / 2});
    auto again = testing::runInto<QString>(
        [&] { return downloads->start(id, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done);
    ASSERT_TRUE(testing::waitUntil([&] { return !partials().isEmpty(); }, 30000));
    downloads.reset();
    job.reset();
    server.release(heldAgain);
    // The job learns that its manager is gone once the copy ends.
    ASSERT_TRUE(testing::waitUntil([&] { return done; }, 60000));
    EXPECT_TRUE(outcome.errorAs<DownloadCancelled>()) << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(target)) << "a copy cut short never takes the name";
    EXPECT_TRUE(partials().isEmpty());
}

TEST_F(DownloadStallTest, LeftoversOfCopiesCutShortGoAtTheNextStart) {
    const QString folder = Downloads::folder();
    const QString outside = temp.path() + "/outside.mp4";
    for (const QString& path :
         {folder + "/.orvane-partial-3f2a.mp4", folder + "/.orvane-partial-0.mp4",
          folder + "/Kept [abc].mp4", folder + "/.orvane-partial-notes.txt", outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
    }
    // A link of the form goes as the link; what it points to stays.
    ASSERT_TRUE(QFile::link(outside, folder + "/.orvane-partial-link.mp4"));
    ASSERT_TRUE(QDir(folder).mkdir(".orvane-partial-folder.mp4"));

    // A copy begun before the sweep reached the folder is under way, not left.
    const std::optional<QString> underWay =
        RemuxSteps::createPartialBeside(folder + "/Under way [xyz].mp4");
    ASSERT_TRUE(underWay);
    const QStringList onlyUnderWay{QFileInfo(*underWay).fileName()};

    make();
    ASSERT_TRUE(testing::waitUntil([&] { return partials() == onlyUnderWay; }, 10000))
        << partials().join(", ").toStdString();
    RemuxSteps::discardPartial(*underWay);
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/Kept [abc].mp4"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/.orvane-partial-notes.txt"));
    EXPECT_TRUE(QFileInfo(folder + "/.orvane-partial-folder.mp4").isDir());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

} // namespace
} // namespace orvane
