// The DASH synthesiser behind the resource loader: playlists served for
// registered videos, one index load per track, failures of single tracks
// and of all of them, and the retry window of an index.
#include "FixtureServer.h"
#include "Library/Log.h"
#include "MediaFixtures.h"
#include "Mp4Boxes.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/DASHSynth.h"
#include "Streams/RangeFetcher.h"
#include "Streams/StreamError.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace orvane;
using fixtures::Fault;
using fixtures::FixtureServer;
using fixtures::MediaFixtures;

namespace {

// Sets only what every track here needs. Codec, size and duration stay unset, so a test that
// builds a track directly must fill in those it relies on.
DASHTrack track(const std::string& path, const char* id, bool isAudio) {
    DASHTrack t;
    t.id = QString::fromLatin1(id);
    t.isAudio = isAudio;
    t.url = QString::fromStdString(path); // completed by the fixture below
    return t;
}

// The log keeps a bounded tail, so a test marks where its own lines start.
QString markLog() {
    // The count lives across tests, so each mark is new and a mark left in the log by an earlier
    // test is never taken for this one.
    static int count = 0;
    const QString mark = QStringLiteral("test mark %1").arg(++count);
    Log::info(mark);
    return mark;
}

// Returns the lines after the mark that begin with the given text, without time stamp or level, so
// callers match ordinary and error lines alike. If the mark is not in the tail, the result is
// empty.
QStringList logLinesSince(const QString& mark, const QString& start) {
    QStringList out;
    bool after = false;
    for (const QString& line : Log::tail()) {
        // "<stamp> [ERROR ]text"
        QString text = line.section(QLatin1Char(' '), 1);
        if (text.startsWith(QLatin1String("ERROR ")))
            text = text.mid(6);
        // Compared after the stamp is cut off, as the mark is logged like any other line. The mark
        // itself is not returned.
        if (text == mark)
            after = true;
        else if (after && text.startsWith(start))
            out << text;
    }
    return out;
}

// The server is shared by the whole suite, while the loader, clock and synthesiser are new for
// each test, so no index or registration carries over.
class DASHSynthLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureServer>(MediaFixtures::get().dir());
    }
    static void TearDownTestSuite() { server_.reset(); }
    // Faults and logged requests belong to the shared server, and the request counts below are
    // exact, so each test must start from an empty state.
    void SetUp() override { server_->reset(); }

    // The id serves both as the track's id and in the address. The language "en" marks the default
    // audio track, and no name is set, so renditions are called by their language.
    DASHTrack fixtureTrack(const char* item, const char* id) {
        const auto& manifest = MediaFixtures::get().item(item);
        DASHTrack t = track(server_->url("/" + manifest["path"].get<std::string>() + "?itag=" + id),
                            id, manifest["kind"] == "audio");
        if (t.isAudio) {
            t.codecs = QStringLiteral("mp4a.40.2");
            t.language = QString::fromStdString(manifest["language"].get<std::string>());
            t.isDefault = t.language == QLatin1String("en");
        } else {
            // The codec must begin with "av01" or "avc1", since the family is read from it for the
            // lead and the label.
            t.codecs = manifest["codec"] == "av1" ? QStringLiteral("av01.0.00M.08")
                                                  : QStringLiteral("avc1.42c00c");
            t.width = manifest["width"].get<std::int64_t>();
            t.height = manifest["height"].get<std::int64_t>();
            t.fps = 25;
        }
        return t;
    }
    // Tests use these positions: 0 and 1 are the video tracks of 180 and 90 lines, 2 and 3 the
    // English and German audio.
    std::vector<DASHTrack> fixtureTracks() {
        return {fixtureTrack("dash_video_h264_180", "v180"),
                fixtureTrack("dash_video_h264_90", "v90"), fixtureTrack("dash_audio_aac_en", "aen"),
                fixtureTrack("dash_audio_aac_de", "ade")};
    }
    // Takes an address in the custom scheme and fetches it over HTTP as a player would, through
    // the loader's own address for it. The status and body are thus what the loader really sends.
    HttpResponse get(const QString& custom) {
        HttpRequest request;
        request.url = loader.playerURL(custom);
        return Http::fetch(request);
    }
    // Drops the query, because faults and logged requests are matched by path alone.
    static std::string pathOf(const DASHTrack& t) { return QUrl(t.url).path().toStdString(); }

    static inline std::unique_ptr<FixtureServer> server_;
    // Declared before the synthesiser, as are the loader and the flag, because its initialiser
    // uses all three. They are also destroyed after this test's hold on it.
    VirtualClock clock;
    ResourceLoader loader;
    // Read at each call of the callback below, so a test may set it after the synthesiser has been
    // made.
    bool av1InHardware = false;
    std::shared_ptr<DASHSynth> synth = DASHSynth::create(
        loader, {.hardwareDecode =
                     [this](std::string_view codec) { return av1InHardware && codec == "av01"; },
                 .startBudget = [] { return 3000000; },
                 .clock = &clock});
};

} // namespace

TEST_F(DASHSynthLoaderTest, ServesMasterAndMediaPlaylistsFromOneIndexLoadPerTrack) {
    const std::vector<DASHTrack> tracks = fixtureTracks();
    // Registering loads nothing and makes no choice; both happen when the master playlist is asked
    // for, so lastChoice is still empty here.
    const LoaderAsset asset = synth->asset(QStringLiteral("Vid_1-abcDE"), tracks);
    EXPECT_EQ(asset.url, QStringLiteral("orvane-dash://Vid_1-abcDE/master.m3u8"));
    EXPECT_EQ(synth->lastChoice(), std::nullopt);

    const QString logBefore = markLog();
    HttpRequest request;
    request.url = asset.playerURL;
    const HttpResponse master = Http::fetch(request);
    ASSERT_EQ(master.status, 200) << master.body.toStdString();
    const QString text = QString::fromUtf8(master.body);
    EXPECT_EQ(text.count(QLatin1String("#EXT-X-STREAM-INF")), 2);
    EXPECT_EQ(text.count(QLatin1String("#EXT-X-MEDIA:TYPE=AUDIO")), 2);
    EXPECT_TRUE(text.contains(QLatin1String("NAME=\"en\",LANGUAGE=\"en\",DEFAULT=YES")));
    // The player gets loopback addresses for the media playlists.
    const QString mediaPrefix =
        loader.playerURL(QStringLiteral("orvane-dash://Vid_1-abcDE/")).toString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("URI=\"") + mediaPrefix + QStringLiteral("aen.m3u8\"")));
    // The leading line break shows that the address stands on a line of its own, as a variant's
    // must.
    EXPECT_TRUE(text.contains(QLatin1Char('\n') + mediaPrefix + QStringLiteral("v180.m3u8\n")));
    // The expected rate is the video average plus the larger audio average. Calling index here is
    // answered from the cache; a new load would break the count of one request per track below.
    EXPECT_EQ(synth->lastChoice(), QStringLiteral("DASH→HLS 180p avc1 %1kbps")
                                       .arg((synth->index(tracks[0]).averageBps() +
                                             std::max(synth->index(tracks[2]).averageBps(),
                                                      synth->index(tracks[3]).averageBps())) /
                                            1000));
    // The mark was set before the fetch, so exactly one summary line must follow it.
    const QStringList masterLines = logLinesSince(logBefore, QStringLiteral("DASH→HLS master"));
    ASSERT_EQ(masterLines.size(), 1);
    EXPECT_TRUE(
        masterLines[0].startsWith(QStringLiteral("DASH→HLS master (2 video, 2 audio) in 0.")))
        << masterLines[0].toStdString();

    // Each index was fetched once, by its first 96 KiB.
    for (const DASHTrack& t : tracks) {
        const auto requests = server_->requestsTo(pathOf(t));
        ASSERT_EQ(requests.size(), 1u) << t.id.toStdString();
        // Ranges include their last byte: 96 * 1024 - 1 = 98303.
        EXPECT_EQ(requests[0].param("range"), "0-98303");
    }

    // The media playlists come from the cache, addressing the site itself.
    server_->clearLog();
    // With the request log cleared, any index load caused by a media playlist would show up after
    // this loop.
    for (const DASHTrack& t : tracks) {
        const HttpResponse media =
            get(QStringLiteral("orvane-dash://Vid_1-abcDE/") + t.id + QStringLiteral(".m3u8"));
        ASSERT_EQ(media.status, 200);
        EXPECT_EQ(QString::fromUtf8(media.body), DASHSynth::mediaPlaylist(t, synth->index(t)));
        // Here the track's own address is used, not the loader's, so segments are fetched straight
        // from the site.
        EXPECT_TRUE(
            media.body.contains(("#EXT-X-MAP:URI=\"" + t.url.toStdString() + "&range=0-").c_str()));
    }
    EXPECT_TRUE(server_->requests().empty());

    const auto log = loader.accessLog();
    // One master playlist and four media playlists, logged in the order they were asked for under
    // their custom addresses. Entry 4 is therefore the last track, the German audio.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].url, asset.url);
    EXPECT_EQ(log[4].url, QStringLiteral("orvane-dash://Vid_1-abcDE/ade.m3u8"));
}

TEST_F(DASHSynthLoaderTest, DeclinesUnknownVideosAndFailsUnknownPlaylists) {
    synth->asset(QStringLiteral("known"), fixtureTracks());
    EXPECT_EQ(get(QStringLiteral("orvane-dash://unknown/master.m3u8")).status, 404);
    EXPECT_EQ(get(QStringLiteral("orvane-dash://KNOWN/master.m3u8")).status,
              404); // ids keep their case
    // An address without a video id is declined like an unknown one.
    EXPECT_EQ(get(QStringLiteral("orvane-dash:///master.m3u8")).status, 404);
    EXPECT_EQ(loader.accessLog().back().error, QStringLiteral("declined"));

    // A registered video with an unknown playlist is a different case: the synthesiser answers
    // itself, with a body and a log line, instead of declining.
    const QString logBefore = markLog();
    const HttpResponse missing = get(QStringLiteral("orvane-dash://known/nosuch.m3u8"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "No such playlist");
    EXPECT_EQ(logLinesSince(logBefore, QStringLiteral("DASH playlist")),
              QStringList{QStringLiteral("DASH playlist nosuch.m3u8 failed: No such playlist")});

    // Registering again replaces the tracks.
    synth->asset(QStringLiteral("known"), {fixtureTrack("dash_video_h264_90", "only")});
    // v180 was among the first tracks and is gone, so the second registration does not add to the
    // first.
    EXPECT_EQ(get(QStringLiteral("orvane-dash://known/v180.m3u8")).status, 404);
    EXPECT_EQ(get(QStringLiteral("orvane-dash://known/only.m3u8")).status, 200);

    // The id becomes part of the playlist addresses, so an empty one, or one with a slash, space,
    // quote or non-ASCII letter, is refused at registration.
    for (const char* bad : {"", "a/b", "a b", "x\"y", "é"}) {
        try {
            synth->asset(QString::fromUtf8(bad), {});
            ADD_FAILURE() << bad;
        } catch (const StreamError& error) {
            EXPECT_EQ(error.kind(), StreamError::Kind::badURL);
        }
    }
    // Track ids are written into the playlist as well; this one would end its line early and start
    // a tag of its own.
    DASHTrack badID = fixtureTrack("dash_video_h264_90", "v90");
    badID.id = QStringLiteral("90.m3u8\n#EXT");
    EXPECT_THROW(synth->asset(QStringLiteral("ok"), {badID}), StreamError);
}

TEST_F(DASHSynthLoaderTest, ATrackWhoseIndexFailsIsLeftOutAndNotCached) {
    std::vector<DASHTrack> tracks = fixtureTracks();
    // The fault is used up by one request, so the master playlist meets it and the later request
    // for v90 does not.
    server_->addFault({.path = pathOf(tracks[1]), .count = 1, .drop = true});
    synth->asset(QStringLiteral("vid"), tracks);
    const QString logBefore = markLog();
    const HttpResponse master = get(QStringLiteral("orvane-dash://vid/master.m3u8"));
    ASSERT_EQ(master.status, 200);
    // The 180-line track remains: one failed index costs only its own entry, and the master
    // playlist is still served.
    EXPECT_EQ(master.body.count("#EXT-X-STREAM-INF"), 1);
    EXPECT_FALSE(master.body.contains("v90.m3u8"));
    const QStringList failures = logLinesSince(logBefore, QStringLiteral("DASH index"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QLatin1String("DASH index v90 failed: ")))
        << failures[0].toStdString();

    // A transport error is not retried; the next request loads again.
    EXPECT_EQ(server_->requestsTo(pathOf(tracks[1])).size(), 1u);
    // The media playlist needs the index that failed before. It is loaded now, which shows that
    // the failure was not remembered.
    EXPECT_EQ(get(QStringLiteral("orvane-dash://vid/v90.m3u8")).status, 200);
    EXPECT_EQ(server_->requestsTo(pathOf(tracks[1])).size(), 2u);
}

TEST_F(DASHSynthLoaderTest, NoVideoIndexMeansNoPlayableStream) {
    std::vector<DASHTrack> tracks = fixtureTracks();
    // The audio indexes still load, but audio alone does not make a master playlist.
    for (const DASHTrack& t : tracks)
        if (!t.isAudio)
            server_->addFault({.path = pathOf(t), .status = 404});
    synth->asset(QStringLiteral("vid"), tracks);
    const QString logBefore = markLog();
    const HttpResponse master = get(QStringLiteral("orvane-dash://vid/master.m3u8"));
    // The video is known and its sources failed, so the answer is 502, not the 404 of an unknown
    // playlist.
    EXPECT_EQ(master.status, 502);
    EXPECT_EQ(master.body, "No playable stream found for this video.");
    // One line for each video track, and then one for the playlist as a whole.
    EXPECT_EQ(logLinesSince(logBefore, QStringLiteral("DASH index")).size(), 2);
    EXPECT_EQ(logLinesSince(logBefore, QStringLiteral("DASH playlist master.m3u8 failed: ")),
              QStringList{QStringLiteral(
                  "DASH playlist master.m3u8 failed: No playable stream found for this video.")});
    EXPECT_EQ(synth->lastChoice(), std::nullopt);
}

TEST_F(DASHSynthLoaderTest,
       AnIndexIsRetriedWhileTheServerRefusesUntilThreeSecondsPastAvailability) {
    const DASHTrack base = fixtureTrack("dash_video_h264_90", "v90");
    struct Case {
        const char* what;
        std::optional<double> availableIn; // seconds from now
        std::size_t attempts;              // every 0.4 s until 3 s past the later of that and now
    };
    // A minute away gives a window of 63 seconds: attempts at 0, 0.4 and so on up to 62.8 make
    // 158, and the one at 63.2 is the 159th. With 3 seconds, 8 attempts fall inside the window and
    // the ninth at 3.2. A time already past counts as now, so the last two rows agree.
    const std::vector<Case> cases = {
        {"available a minute from now", 60.0, 159},
        {"available already", -30.0, 9},
        {"no availability time", std::nullopt, 9},
    };
    for (const Case& c : cases) {
        // Removes the fault and the requests of the previous case, which would otherwise be
        // counted again.
        server_->reset();
        // A clock for each case keeps its list of pauses separate; the synthesiser is new too, so
        // no earlier result can answer.
        VirtualClock pauses;
        const auto local =
            DASHSynth::create(loader, {.startBudget = [] { return 3000000; }, .clock = &pauses});
        DASHTrack t = base;
        if (c.availableIn)
            t.availableAt = pauses.now().addingSeconds(*c.availableIn);
        // Without a count the fault stays, so the loop can end only by running out of time.
        server_->addFault({.path = pathOf(t), .status = 503});
        try {
            local->index(t);
            ADD_FAILURE() << c.what;
        } catch (const StreamError& error) {
            EXPECT_EQ(error.kind(), StreamError::Kind::badServerResponse) << c.what;
        }
        // One attempt either way is allowed, as the end of the window may fall on either side of a
        // pause.
        EXPECT_NEAR(double(server_->requestsTo(pathOf(t)).size()), double(c.attempts), 1.0)
            << c.what;
        for (const auto pause : pauses.blockingSleeps())
            EXPECT_EQ(pause, std::chrono::milliseconds(400));
    }

    // Answers that come in time are used and cached.
    server_->reset();
    // Two refusals and then the real answer: three requests with two pauses between them, counted
    // below on the fixture's clock.
    server_->addFault({.path = pathOf(base), .count = 2, .status = 403});
    const SegmentIndex index = synth->index(base);
    EXPECT_EQ(server_->requestsTo(pathOf(base)).size(), 3u);
    EXPECT_EQ(synth->index(base), index);
    // Still three, so the second call was answered without the server.
    EXPECT_EQ(server_->requestsTo(pathOf(base)).size(), 3u);
    EXPECT_EQ(clock.blockingSleeps().size(), 2u);
}

TEST_F(DASHSynthLoaderTest, AV1LeadsWhenDecodedInHardware) {
    if (!MediaFixtures::get().has("dash_video_av1_180"))
        GTEST_SKIP() << "ffmpeg here has no AV1 encoder";
    av1InHardware = true;
    // H.264 is registered first, so AV1 coming first in the playlist is the synthesiser's choice
    // and not the given order.
    synth->asset(QStringLiteral("vid"), {fixtureTrack("dash_video_h264_180", "h264"),
                                         fixtureTrack("dash_video_av1_180", "av1")});
    const HttpResponse master = get(QStringLiteral("orvane-dash://vid/master.m3u8"));
    ASSERT_EQ(master.status, 200);
    EXPECT_LT(master.body.indexOf("av1.m3u8"), master.body.indexOf("h264.m3u8"));
    EXPECT_TRUE(synth->lastChoice()->startsWith(QStringLiteral("DASH→HLS 180p av01 ")));
}

// The awaitable forms the download manager uses from the main thread.
TEST_F(DASHSynthLoaderTest, IndexAndDownloadCanBeAwaitedFromTheMainThread) {
    // QCoreApplication keeps a reference to argc and uses argv, so these must outlive it.
    int argc = 1;
    char name[] = "StreamsTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const DASHTrack t = fixtureTrack("dash_video_h264_90", "v90");
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("v90.mp4"));
    // Atomic, so the progress callback may run on another thread than the one that reads the
    // total.
    std::atomic<std::int64_t> received{0};
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that lives until the task has finished.
    auto run = [&]() -> QCoro::Task<std::int64_t> {
        QCoro::Task<SegmentIndex> loading = synth->indexAsync(t);
        const SegmentIndex index = co_await std::move(loading);
        // The last segment's offset plus its size is the length to download, header included,
        // since the offsets count from the start of the file.
        const std::int64_t bytes = index.segments.back().offset + index.segments.back().size;
        QCoro::Task<void> download =
            RangeFetcher::downloadAsync(t.url, bytes, destination, RangeFetcher::defaultParallel,
                                        65536, [&received](std::int64_t n) { received += n; });
        co_await std::move(download);
        co_return bytes;
    };
    const std::int64_t bytes = orvane::testing::waitForTask(run(), std::chrono::minutes(2));
    // The callback receives the size of each new part, not a running total, so the sum must equal
    // the length.
    EXPECT_EQ(received, bytes);
    std::ifstream original(MediaFixtures::get().path("dash_video_h264_90"), std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(original),
                               std::istreambuf_iterator<char>()};
    QFile copy(destination);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Comparing every byte shows that ranges fetched in parallel landed at their proper offsets.
    EXPECT_EQ(copy.readAll().toStdString(), expected);
}

TEST_F(DASHSynthLoaderTest, AMediaPlaylistCoversTheTracksDurationAcrossPerFragmentIndexes) {
    // An index box before each of four 2 s fragments, the first answer
    // holding only the first: the track's duration tells that more follow.
    using namespace testsupport;
    // The first index box starts at byte 1024, well inside the first request of 98,304 bytes.
    std::string file = box("ftyp", 24) + box("moov", 1000);
    // Each box names one fragment of 120,000 bytes lasting 2000 units of a timescale of 1000, so 2
    // seconds. The moof and mdat boxes add up to that size, 100 + 119,900. As a fragment is larger
    // than the first request, the second index box lies beyond it.
    for (int i = 0; i < 4; ++i)
        file += sidx(1, 1000, 0, {{120000, 2000}}, 2000ULL * i) + box("moof", 100) +
                box("mdat", 120000 - 100);
    server_->addRoute({.path = "/per-fragment.mp4", .body = file});
    struct Case {
        const char* id;
        std::optional<double> duration;
        int segments;
    };
    // With 8 seconds known, one 2-second segment is too little, so the search goes on until four
    // are found. Without a duration nothing shows that more follow, and the playlist stops at one.
    for (const Case& c : {Case{"v1", 8.0, 4}, Case{"v2", std::nullopt, 1}}) {
        // Another address each: the indexes are kept by address.
        DASHTrack t =
            track(server_->url(std::string("/per-fragment.mp4?itag=") + c.id), c.id, false);
        t.codecs = QStringLiteral("avc1.42c00c");
        t.height = 180;
        t.duration = c.duration;
        // Both cases use the same video id; the second registration replaces the first.
        synth->asset(QStringLiteral("frag"), {t});
        const HttpResponse media =
            get(QStringLiteral("orvane-dash://frag/%1.m3u8").arg(QLatin1String(c.id)));
        ASSERT_EQ(media.status, 200) << c.id;
        // Counts the segments by their duration line, so each must also last exactly 2 seconds.
        EXPECT_EQ(media.body.count("#EXTINF:2.00000,"), c.segments) << c.id;
    }
}
