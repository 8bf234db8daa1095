// End to end: libmpv, the player here, plays a synthesised DASH playlist
// and a rewritten HLS master through the resource loader, fetching the media
// from the fixture server itself.
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mpv/client.h>
#include <set>
#include <string>

using namespace orvane;
using fixtures::FixtureServer;
using fixtures::MediaFixtures;

namespace {

// Lets a unique_ptr own the handle, so each throw in play() after creation still shuts the player
// down. mpv_terminate_destroy waits for the core to stop, so no request from it can run on into
// the next test.
struct MpvDeleter {
    void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};

// What play() saw. An empty end means the deadline passed before playback finished. The duration
// and track counts are taken when the file loads and stay zero if it never does; error is filled
// only when the end reason is an error.
struct PlaybackResult {
    bool loaded = false;
    double duration = 0;
    std::optional<mpv_end_file_reason> end;
    std::string error;
    std::int64_t videoTracks = 0;
    std::int64_t audioTracks = 0;
};

// Plays url to its end without video or audio output and without waiting
// for the clock (the options the player uses for remote media, plus the
// two that make it run as fast as it can decode).
PlaybackResult play(const QUrl& url, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_ptr<mpv_handle, MpvDeleter> mpv(mpv_create());
    if (!mpv)
        throw std::runtime_error("mpv_create failed");
    // Set between mpv_create and mpv_initialize, since some options have no effect later. The
    // brackets around the protocol list quote it: without them its commas would split it into
    // separate demuxer options.
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"vo", "null"},
             {"ao", "null"},
             {"ytdl", "no"},
             {"load-unsafe-playlists", "no"},
             {"demuxer-lavf-o", "protocol_whitelist=[http,https,tcp,tls,crypto]"},
             {"untimed", "yes"},
             {"ao-null-untimed", "yes"},
             {"terminal", "no"},
         })
        if (mpv_set_option_string(mpv.get(), name, value) < 0)
            throw std::runtime_error(std::string("mpv option refused: ") + name);
    if (mpv_initialize(mpv.get()) < 0)
        throw std::runtime_error("mpv_initialize failed");
    // Kept in a named string because command holds only a pointer into it; a temporary would be
    // gone before mpv_command runs.
    const std::string address = url.toEncoded().toStdString();
    const char* command[] = {"loadfile", address.c_str(), nullptr};
    // Success here means only that the load was accepted. Opening happens afterwards, and a
    // failure to open arrives as an end-file event.
    if (mpv_command(mpv.get(), command) < 0)
        throw std::runtime_error("loadfile refused");

    PlaybackResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each wait lasts at most one second, so the deadline is checked even when the player is
    // silent, and the timeout can be overrun by about that much. A wait that times out yields an
    // event matching neither branch.
    while (!result.end && std::chrono::steady_clock::now() < deadline) {
        const mpv_event* event = mpv_wait_event(mpv.get(), 1.0);
        if (event->event_id == MPV_EVENT_FILE_LOADED) {
            result.loaded = true;
            // Read while the file is open, because these properties are no longer available once
            // it has ended.
            mpv_get_property(mpv.get(), "duration", MPV_FORMAT_DOUBLE, &result.duration);
            std::int64_t count = 0;
            mpv_get_property(mpv.get(), "track-list/count", MPV_FORMAT_INT64, &count);
            for (std::int64_t i = 0; i < count; ++i) {
                // The string is allocated by mpv and is null if the property can't be read, hence
                // the checks before comparing. mpv_free accepts null.
                char* type = mpv_get_property_string(
                    mpv.get(), ("track-list/" + std::to_string(i) + "/type").c_str());
                if (type && std::string(type) == "video")
                    ++result.videoTracks;
                if (type && std::string(type) == "audio")
                    ++result.audioTracks;
                mpv_free(type);
            }
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            // The event data belongs to mpv and is valid only until the next mpv_wait_event, so
            // what is needed is copied out now.
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            result.end = static_cast<mpv_end_file_reason>(end->reason);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                result.error = mpv_error_string(end->error);
        }
    }
    return result;
}

// One server serves the whole suite and is reset before each test. The loader is an ordinary
// member, so each test gets a new one and its access log holds that test's entries alone.
class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureServer>(MediaFixtures::get().dir());
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { server_->reset(); }

    // Builds a track from a manifest entry. It needs server_, so it can be called only once the
    // suite is set up. The id also goes into the address, as in "?itag=v180", so request lookups
    // must use the path without the query.
    static DASHTrack fixtureTrack(const char* item, const char* id) {
        const auto& manifest = MediaFixtures::get().item(item);
        DASHTrack t;
        t.id = QString::fromLatin1(id);
        t.url = QString::fromStdString(
            server_->url("/" + manifest["path"].get<std::string>() + "?itag=" + id));
        t.isAudio = manifest["kind"] == "audio";
        if (t.isAudio) {
            t.codecs = QStringLiteral("mp4a.40.2");
            t.language = QString::fromStdString(manifest["language"].get<std::string>());
            // Only the English track is the default, which is why the DASH test expects the "aen"
            // playlist to be read.
            t.isDefault = t.language == QLatin1String("en");
        } else {
            t.codecs = QStringLiteral("avc1.42c00c");
            t.width = manifest["width"].get<std::int64_t>();
            t.height = manifest["height"].get<std::int64_t>();
            t.fps = 25;
        }
        return t;
    }
    // Collects the distinct ranges asked of path, such as "0-799". Requests without a range
    // parameter are skipped, and repeats collapse into one entry.
    static std::set<std::string> rangesOf(const std::string& path) {
        std::set<std::string> out;
        for (const auto& request : server_->requestsTo(path))
            if (auto range = request.param("range"))
                out.insert(*range);
        return out;
    }

    static inline std::unique_ptr<FixtureServer> server_;
    ResourceLoader loader;
};

} // namespace

TEST_F(PlaybackTest, PlaysASynthesisedDASHPlaylist) {
    const auto synth = DASHSynth::create(loader, {.startBudget = [] {
                                             return 3000000;
                                         }});
    const std::vector<DASHTrack> tracks = {
        fixtureTrack("dash_video_h264_180", "v180"), fixtureTrack("dash_video_h264_90", "v90"),
        fixtureTrack("dash_audio_aac_en", "aen"), fixtureTrack("dash_audio_aac_de", "ade")};
    const LoaderAsset asset = synth->asset(QStringLiteral("e2eVideo_01"), tracks);

    const PlaybackResult result = play(asset.playerURL);
    ASSERT_TRUE(result.loaded) << result.error;
    // An empty end compares unequal to any reason, so a timeout fails here too, with an empty
    // error text.
    ASSERT_EQ(result.end, MPV_END_FILE_REASON_EOF) << result.error;
    EXPECT_NEAR(result.duration, 12.0, 0.2);
    // At least one, as the player may list several variants or just one; the two audio languages
    // must both appear.
    EXPECT_GE(result.videoTracks, 1);
    EXPECT_EQ(result.audioTracks, 2);

    // The player read the playlists through the loader and every media byte
    // from the site: the start variant's segments and the default audio's,
    // each by its range, and the initialization segment before them.
    std::set<QString> playlists;
    for (const auto& entry : loader.accessLog()) {
        EXPECT_EQ(entry.status, 200) << entry.url.toStdString();
        playlists.insert(entry.url);
    }
    EXPECT_TRUE(playlists.contains(asset.url));
    EXPECT_TRUE(playlists.contains(QStringLiteral("orvane-dash://e2eVideo_01/v180.m3u8")));
    EXPECT_TRUE(playlists.contains(QStringLiteral("orvane-dash://e2eVideo_01/aen.m3u8")));
    // Just the 180 video and the English audio, the pair expected to play. Nothing is asserted
    // about media requests for the other two.
    for (const DASHTrack& t : {tracks[0], tracks[2]}) {
        const SegmentIndex index = synth->index(t);
        const std::string path = QUrl(t.url).path().toStdString();
        const std::set<std::string> asked = rangesOf(path);
        // Ranges include their last byte, while initEnd is one past it: an initEnd of 800 gives
        // "0-799". Likewise a segment at offset 1000 with size 500 gives "1000-1499".
        EXPECT_TRUE(asked.contains("0-" + std::to_string(index.initEnd - 1))) << path;
        for (const auto& segment : index.segments)
            EXPECT_TRUE(asked.contains(std::to_string(segment.offset) + "-" +
                                       std::to_string(segment.offset + segment.size - 1)))
                << path << " segment at " << segment.offset;
    }
}

TEST_F(PlaybackTest, PlaysARewrittenHLSMaster) {
    const auto rewriter = HLSRewriter::create(loader, {.startBudget = [] {
                                                  return 3000000;
                                              }});
    const LoaderAsset asset =
        rewriter->asset(QUrl(QString::fromStdString(server_->url("/hls/master.m3u8"))));

    const PlaybackResult result = play(asset.playerURL);
    ASSERT_TRUE(result.loaded) << result.error;
    ASSERT_EQ(result.end, MPV_END_FILE_REASON_EOF) << result.error;
    EXPECT_NEAR(result.duration, 6.0, 0.3);
    EXPECT_EQ(result.audioTracks, 2);
    EXPECT_EQ(rewriter->lastChoice(), QStringLiteral("180p avc1 400kbps"));

    // Only the master passed through the loader (the player may open it
    // more than once while it probes); everything else came from the site,
    // under the absolute addresses the rewrite gave.
    const auto log = loader.accessLog();
    // Without this, an empty log would pass the loop below unchecked.
    ASSERT_FALSE(log.empty());
    for (const auto& entry : log) {
        EXPECT_EQ(entry.url, asset.url);
        EXPECT_EQ(entry.status, 200);
    }
    // Counts requests, not distinct segments, so fetching one of the three twice would fail the
    // test, as would leaving one out.
    std::size_t segments = 0;
    for (const auto& request : server_->requests())
        if (request.path.starts_with("/hls/video-180/seg-"))
            ++segments;
    EXPECT_EQ(segments, 3u);
}
