// libmpv playing what the model builds, end to end: a link resolved by the
// fake engine plays the fixture server's HLS (from its first variant), a
// stored DASH stream plays through the synthesised playlist, a progressive
// file carries its header fields, a refused stream, refused segments, a
// stream the adapters refuse and one cut short are each one failure and
// recover by resolving again, the end continues with Up Next, the audio
// rendition follows the video's language and the user's choice, listen mode
// keeps to the lowest variant, a live stream reports its window, keeps seeks
// inside it and goes back to the edge, and one frame is drawn by the
// software renderer. The player's signals come from the event loop, the
// state set before mpv exists is what it starts with, and the scripted fake
// refuses the addresses libmpv refuses.
#include "FakePlayer.h"
#include "FixtureServer.h"
#include "Library/Log.h"
#include "LongVideo.h"
#include "MediaFixtures.h"
#include "ModelFixture.h"
#include "Player/MpvPlayer.h"
#include "ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using fixtures::Fault;
using fixtures::FixtureServer;
using fixtures::LiveRoute;
using fixtures::MediaFixtures;

class MpvModelTest : public ModelFixture {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureServer>(MediaFixtures::get().dir());
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ModelFixture::SetUp();
        server_->reset();
        // Quick runs: four times the normal speed, no output devices.
        defaults->set(QStringLiteral("rate"), 4.0);
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
            .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")});
        mpv = player.get();
        makeModel(std::move(player));
    }

    static QString serverURL(const std::string& path) {
        return QString::fromStdString(server_->url(path));
    }
    json::Value siteReply(const QString& id) const {
        return mainSiteHLS(id, 0, serverURL("/hls/master.m3u8"), clock.now().unixSeconds() + 7200);
    }
    // Waits (real time) until the loaded video has played to within a
    // second of its end.
    bool playsToTheEnd(const QString& id, int timeoutMs = 30000) {
        return waitUntil(
            [&] {
                const std::optional<LibraryEntry> entry = library->entry(id);
                return entry && entry->meta.duration > 0 &&
                       model->currentTime() >= entry->meta.duration - 1;
            },
            timeoutMs);
    }
    std::size_t requestsUnder(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& request : server_->requests())
            if (request.path.starts_with(prefix))
                ++count;
        return count;
    }
    LibraryEntry progressiveEntry(const QString& id, std::map<QString, QString> headers,
                                  const std::string& path = "/progressive.mp4",
                                  double duration = 4) {
        LibraryEntry entry = storedEntry(id, duration, 0, 3600);
        entry.stream->url = serverURL(path);
        entry.stream->direct = true;
        entry.stream->headers = std::move(headers);
        library->upsert(entry);
        return entry;
    }
    // The site's HLS stream, whose segments come with their headers and
    // then nothing.
    void stallSegments() {
        resolveTo(siteReply(videoA));
        for (const char* rendition :
             {"/hls/video-180/", "/hls/video-90/", "/hls/audio-en/", "/hls/audio-de/"})
            server_->addFault(
                Fault{.path = std::string(rendition) + "seg-", .prefix = true, .stallAfter = 0});
    }
    // Marks the log, so that what follows can be read on its own.
    static void markLog() { Log::info(QStringLiteral("test: from here")); }
    // Since the mark, in order: E for each request to the engine, R for each
    // recovery.
    static std::string resolvesAndRecoveries() {
        std::string sequence;
        for (const QString& line : Log::tail()) {
            if (line.endsWith(QStringLiteral("test: from here")))
                sequence.clear();
            else if (line.contains(QStringLiteral(" engine request ")))
                sequence += 'E';
            else if (line.contains(QStringLiteral("ERROR recovering (")))
                sequence += 'R';
        }
        return sequence;
    }
    // Waits for the banner of a video that fails whatever stream it gets:
    // each failure was one recovery and one resolve, the third the banner.
    QString recoveredTwiceThenReported() {
        EXPECT_TRUE(waitUntil([&] { return model->error().has_value(); }, 30000));
        settle(500);
        EXPECT_EQ(resolvesAndRecoveries(), "ERERE")
            << Log::tail().join(QStringLiteral("\n")).toStdString();
        return model->error().value_or(QString());
    }
    // The site's answer with DASH tracks only, the video's id being
    // videoTrackID.
    json::Value dashReply(const QString& id, const std::string& videoTrackID) const {
        const auto& video = MediaFixtures::get().item("dash_video_h264_180");
        const auto& audio = MediaFixtures::get().item("dash_audio_aac_en");
        return json::Value{
            {"id", id.toStdString()},
            {"title", "Video " + id.toStdString()},
            {"channel", "Channel"},
            {"duration", 12},
            {"extractor_key", "Youtube"},
            {"formats",
             json::Value::array(
                 {{{"format_id", videoTrackID},
                   {"container", "mp4_dash"},
                   {"ext", "mp4"},
                   {"vcodec", "avc1.42c00c"},
                   {"acodec", "none"},
                   {"width", 320},
                   {"height", 180},
                   {"fps", 25},
                   {"tbr", 300},
                   {"url", serverURL("/" + video["path"].get<std::string>()).toStdString()}},
                  {{"format_id", "140"},
                   {"container", "m4a_dash"},
                   {"ext", "m4a"},
                   {"vcodec", "none"},
                   {"acodec", "mp4a.40.2"},
                   {"language", "en"},
                   {"tbr", 64},
                   {"url", serverURL("/" + audio["path"].get<std::string>()).toStdString()}}})}};
    }

    static inline std::unique_ptr<FixtureServer> server_;
    MpvPlayer* mpv = nullptr;
};

TEST_F(MpvModelTest, ALinkIsResolvedStoredAndPlayedFromTheFirstVariant) {
    resolveTo(siteReply(videoA));
    openAndWait(QStringLiteral("https://www.youtube.com/watch?v=") + videoA);
    ASSERT_TRUE(library->contains(videoA));
    EXPECT_EQ(model->entryID(), videoA);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaying(); })) << model->error()->toStdString();
    EXPECT_EQ(mpv->rate(), 4.0);
    // The first variant's pictures, once one is decoded.
    EXPECT_TRUE(waitUntil([&] { return mpv->presentationSize().has_value(); }));
    EXPECT_EQ(mpv->presentationSize().value_or(QSize()).height(), 180);
    ASSERT_TRUE(playsToTheEnd(videoA));
    // The stream told its length, which the reply lacked.
    EXPECT_NEAR(library->entry(videoA)->meta.duration, 6.0, 0.3);
    EXPECT_EQ(hls->lastChoice(), QStringLiteral("180p avc1 400kbps"));
    EXPECT_GT(requestsUnder("/hls/video-180/seg-"), 0u);
    EXPECT_EQ(requestsUnder("/hls/video-360/seg-"), 0u) << "no switching to another variant";
    EXPECT_FALSE(model->error());
}

TEST_F(MpvModelTest, AStoredDASHStreamPlaysThroughTheSynthesisedPlaylist) {
    const auto track = [](const char* item, const char* id) {
        const auto& manifest = MediaFixtures::get().item(item);
        DASHTrack t;
        t.id = QString::fromLatin1(id);
        t.url = serverURL("/" + manifest["path"].get<std::string>() + "?itag=" + id);
        t.isAudio = manifest["kind"] == "audio";
        if (t.isAudio) {
            t.codecs = QStringLiteral("mp4a.40.2");
            t.language = QStringLiteral("en");
            t.isDefault = true;
        } else {
            t.codecs = QStringLiteral("avc1.42c00c");
            t.width = manifest["width"].get<std::int64_t>();
            t.height = manifest["height"].get<std::int64_t>();
            t.fps = 25;
        }
        return t;
    };
    LibraryEntry entry = storedEntry(videoA, 12, 0, 3600);
    entry.stream->url = QStringLiteral("orvane-dash://") + videoA + "/master.m3u8";
    entry.stream->isHLS = true;
    entry.stream->dash = std::vector<DASHTrack>{track("dash_video_h264_180", "v180"),
                                                track("dash_audio_aac_en", "aen")};
    library->upsert(entry);
    openAndWait(videoA);
    ASSERT_TRUE(playsToTheEnd(videoA)) << model->error().value_or("").toStdString();
    bool synthesised = false;
    for (const auto& logged : loader->accessLog())
        synthesised |= logged.url == entry.stream->url && logged.status == 200;
    EXPECT_TRUE(synthesised);
    EXPECT_FALSE(model->error());
}

TEST_F(MpvModelTest, TheVideosLanguagePicksTheAudioRenditionAndTheUserSwitches) {
    defaults->set(QStringLiteral("rate"), 1.0); // time to switch while it plays
    model.reset();
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")});
    mpv = player.get();
    makeModel(std::move(player));
    json::Value reply = siteReply(videoA);
    reply["language"] = "de";
    resolveTo(reply);
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return model->selectedAudio().has_value(); }))
        << model->error().value_or("").toStdString();
    ASSERT_EQ(model->audioOptions().size(), 2u);
    EXPECT_EQ(model->selectedAudio()->language, QStringLiteral("de"));
    EXPECT_FALSE(PlayerModel::audioDisplayName(*model->selectedAudio()).isEmpty());
    const std::int64_t german = model->selectedAudio()->id;
    EXPECT_TRUE(waitUntil([&] { return mpv->audioTrack() == german; }));

    const auto english =
        std::find_if(model->audioOptions().begin(), model->audioOptions().end(),
                     [](const PlayerAudioOption& o) { return o.language == QLatin1String("en"); });
    ASSERT_NE(english, model->audioOptions().end());
    model->selectAudio(*english);
    EXPECT_EQ(model->selectedAudio()->language, QStringLiteral("en"));
    EXPECT_TRUE(waitUntil([&] { return mpv->audioTrack() == english->id; }));
}

// A machine without a working sound device (a server, CI, a broken setup)
// still plays with the audio track selected: were it dropped, the video's
// demuxer would read far ahead alone and the playhead leap minutes on.
TEST_F(MpvModelTest, WithoutASoundDeviceTheAudioTrackStaysSelected) {
    QTemporaryDir alsa;
    ASSERT_TRUE(alsa.isValid());
    const QString emptyConfig = alsa.filePath(QStringLiteral("asound.conf"));
    QFile(emptyConfig).open(QIODevice::WriteOnly);
    // ALSA with an empty configuration has no "default" device to open.
    const fixtures::ScopedEnvironment noDevices("ALSA_CONFIG_PATH", emptyConfig.toStdString());
    defaults->set(QStringLiteral("rate"), 1.0);
    model.reset();
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("alsa")});
    mpv = player.get();
    makeModel(std::move(player));
    resolveTo(siteReply(videoA));
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return model->selectedAudio().has_value(); }))
        << model->error().value_or("").toStdString();
    const std::int64_t chosen = model->selectedAudio()->id;
    ASSERT_TRUE(waitUntil([&] { return model->currentTime() > 1; }));
    EXPECT_EQ(mpv->audioTrack(), chosen);
    EXPECT_LT(model->currentTime(), 4);
}

TEST_F(MpvModelTest, ListenModePlaysTheLowestVariant) {
    model->setListenMode(true);
    resolveTo(siteReply(videoA));
    openAndWait(videoA);
    ASSERT_TRUE(playsToTheEnd(videoA)) << model->error().value_or("").toStdString();
    // Opening probes the first segments of every playlist; playback then
    // goes on with the lowest variant only.
    EXPECT_GT(requestsUnder("/hls/video-90/seg-"), requestsUnder("/hls/video-180/seg-"));
    std::string lastVideo;
    for (const auto& request : server_->requests())
        if (request.path.starts_with("/hls/video-"))
            lastVideo = request.path;
    EXPECT_TRUE(lastVideo.starts_with("/hls/video-90/")) << lastVideo;
}

TEST_F(MpvModelTest, AProgressiveFileCarriesItsHeaderFieldsWhole) {
    progressiveEntry(videoA, {{"User-Agent", "OrvaneTest/1.0"},
                              {"Referer", "https://media.example/a,b"},
                              {"X-Bad", "one\r\nInjected: yes"}});
    openAndWait(videoA);
    ASSERT_TRUE(playsToTheEnd(videoA)) << model->error().value_or("").toStdString();
    const auto requests = server_->requestsTo("/progressive.mp4");
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("user-agent"), "OrvaneTest/1.0");
        EXPECT_EQ(request.header("referer"), "https://media.example/a,b");
        EXPECT_EQ(request.header("injected"), std::nullopt);
        EXPECT_EQ(request.header("x-bad"), std::nullopt);
    }
}

TEST_F(MpvModelTest, ARefusedStreamRecoversByResolvingAgain) {
    resolveTo(siteReply(videoA));
    server_->addFault(Fault{.path = "/hls/master.m3u8", .count = 1, .status = 403});
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() == 2; }))
        << model->error().value_or("").toStdString();
    ASSERT_TRUE(playsToTheEnd(videoA)) << model->error().value_or("").toStdString();
    EXPECT_FALSE(model->error());
    bool logged = false;
    for (const QString& line : Log::tail())
        logged |= line.contains(QStringLiteral("ERROR recovering ("));
    EXPECT_TRUE(logged);
}

// Segments bound to another address (or expired) are refused by the site,
// from the first one on: the item fails like any other and the recovery of
// a fresh stream runs, instead of mpv reading the playlist as a list of
// files of its own.
TEST_F(MpvModelTest, RefusedSegmentsFailTheItemAndAreRecovered) {
    resolveTo(siteReply(videoA));
    for (const char* rendition :
         {"/hls/video-180/", "/hls/video-90/", "/hls/audio-en/", "/hls/audio-de/"})
        server_->addFault(
            Fault{.path = std::string(rendition) + "seg-", .prefix = true, .status = 403});
    markLog();
    openAndWait(videoA);
    const QString banner = recoveredTwiceThenReported();
    EXPECT_TRUE(banner.startsWith(QStringLiteral("Playback failed: "))) << banner.toStdString();

    // Nothing of the failed item plays, not even when asked to.
    server_->clearLog();
    model->togglePlay();
    settle(1500);
    EXPECT_EQ(requestsUnder("/hls/"), 0u);
    EXPECT_EQ(model->currentTime(), 0);
}

TEST_F(MpvModelTest, AStreamTheAdapterRefusesIsOneFailureWithTheAdaptersReason) {
    // A track id that cannot stand in the synthesised playlist's address,
    // in every answer of the engine.
    resolveTo(dashReply(videoA, "v 180"));
    const QString reason = QStringLiteral("A track id that cannot form a playlist address");
    markLog();
    openAndWait(videoA);
    EXPECT_EQ(recoveredTwiceThenReported(), QStringLiteral("Playback failed: ") + reason);
    EXPECT_EQ(logCount(QStringLiteral("ERROR recovering (") + reason + QStringLiteral(") at 0")),
              2);
}

TEST_F(MpvModelTest, AStreamThatEndsWellBeforeItsLengthFails) {
    // The server cuts the file short: the index for 180 s, media for about 10.
    const std::string& whole = longVideoBytes(180);
    const std::size_t media = whole.find("mdat");
    ASSERT_NE(media, std::string::npos);
    server_->addRoute({.path = "/cut.mp4",
                       .body = whole.substr(0, media + (whole.size() - media) / 18),
                       .contentType = "video/mp4"});
    progressiveEntry(videoA, {}, "/cut.mp4", 180);
    std::vector<QString> failures;
    int ends = 0;
    QObject::connect(mpv, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString& reason) {
                         if (status == PlayerItemStatus::failed)
                             failures.push_back(reason);
                     });
    QObject::connect(mpv, &Player::itemEnded, [&](Player::ItemID) { ++ends; });
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }, 30000))
        << "at " << model->currentTime();
    EXPECT_EQ(failures.front(), QStringLiteral("the stream ended early"));
    EXPECT_EQ(ends, 0);
    EXPECT_GT(model->currentTime(), 2) << "it played what there was";
    EXPECT_LT(model->currentTime(), 180 - MpvPlayer::earlyEndMargin);
    EXPECT_TRUE(waitUntil([&] { return sent("resolve").size() == 1; })) << "recovered";
}

// A server that sends its headers and then nothing: the badge shows while
// the player waits, the item fails when nothing has come for the stall
// time-out, and the recoveries run before the banner says why.
TEST_F(MpvModelTest, AStalledStreamShowsTheBadgeThenFailsAndIsRecovered) {
    auto player =
        std::make_unique<MpvPlayer>(MpvPlayer::Options{.videoOutput = QStringLiteral("null"),
                                                       .audioOutput = QStringLiteral("null"),
                                                       .stallTimeout = std::chrono::seconds(2)});
    mpv = player.get();
    model.reset();
    makeModel(std::move(player));
    stallSegments();
    std::vector<QString> failures;
    QObject::connect(mpv, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString& reason) {
                         if (status == PlayerItemStatus::failed)
                             failures.push_back(reason);
                     });
    markLog();
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return mpv->isWaitingForData(); }, 5000));
    // The stall's time-out counts from the wait for data, however late a
    // loaded machine gets the video open.
    QElapsedTimer timer;
    timer.start();
    settle(200);
    EXPECT_EQ(model->loading(), QStringLiteral("Loading video…")) << "the badge shows";
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }, 10000));
    EXPECT_EQ(failures.front(), MpvPlayer::stalledReason());
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_EQ(recoveredTwiceThenReported(),
              QStringLiteral("Playback failed: ") + MpvPlayer::stalledReason());
    EXPECT_FALSE(model->loading()) << "no badge once the banner shows";
    EXPECT_FALSE(mpv->isWaitingForData());
}

// The player's own stall time-out: the first failure comes within 35 s of
// the stall, the badge showing until then. The time counts from the badge,
// when the player starts waiting for data, however late a loaded machine
// gets the video open.
TEST_F(MpvModelTest, AStalledStreamFailsWithinThirtyFiveSeconds) {
    stallSegments();
    std::optional<qint64> failedAfter;
    QElapsedTimer sinceStall;
    QObject::connect(mpv, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString&) {
                         if (status == PlayerItemStatus::failed && !failedAfter)
                             failedAfter = sinceStall.isValid() ? sinceStall.elapsed() : -1;
                     });
    // From the moment the badge shows for the stall it stays until the
    // failure.
    bool badgeShown = false;
    bool badgeThroughout = true;
    QObject::connect(model.get(), &PlayerModel::statusChanged, [&] {
        if (failedAfter)
            return;
        if (model->loading() && mpv->isWaitingForData()) {
            if (!badgeShown)
                sinceStall.start();
            badgeShown = true;
        } else if (badgeShown && !model->loading()) {
            badgeThroughout = false;
        }
    });
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return failedAfter.has_value(); }, 40000));
    EXPECT_TRUE(badgeShown);
    EXPECT_GE(*failedAfter, 25000);
    EXPECT_LT(*failedAfter, 35000);
    EXPECT_TRUE(badgeThroughout);
}

// The same addresses are refused, with the same reason, by libmpv and by the
// fake that stands in for it in the model's tests.
TEST_F(MpvModelTest, TheFakePlayerRefusesWhatLibmpvRefuses) {
    const QUrl file = QUrl::fromLocalFile(
        QString::fromStdString(MediaFixtures::get().path("progressive").string()));
    struct Case {
        const char* name;
        QUrl url;
        bool played;
    };
    const std::vector<Case> cases = {
        {"ftp", QUrl(QStringLiteral("ftp://127.0.0.1/x.mp4")), false},
        {"no address", QUrl(), false},
        {"a private scheme", QUrl(QStringLiteral("orvane-dash://v/master.m3u8")), false},
        {"data", QUrl(QStringLiteral("data:video/mp4;base64,AAAA")), false},
        {"a downloaded file", file, true},
        {"http", QUrl(serverURL("/progressive.mp4")), true},
    };
    std::vector<std::unique_ptr<Player>> players;
    players.push_back(std::make_unique<FakePlayer>());
    players.push_back(std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("null"), .audioOutput = QStringLiteral("null")}));
    for (const auto& player : players) {
        SCOPED_TRACE(player->metaObject()->className());
        std::vector<QString> failures;
        QObject::connect(player.get(), &Player::itemStatusChanged,
                         [&](Player::ItemID, PlayerItemStatus status, const QString& reason) {
                             if (status == PlayerItemStatus::failed)
                                 failures.push_back(reason);
                         });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            failures.clear();
            const Player::ItemID item = player->replaceCurrentItem(PlayerAsset{c.url, {}}, {});
            EXPECT_TRUE(failures.empty()) << "not from inside the call";
            settle(300);
            EXPECT_EQ(player->currentItem(), item);
            if (c.played) {
                EXPECT_TRUE(failures.empty());
                EXPECT_EQ(player->currentURL(), c.url);
            } else {
                EXPECT_EQ(failures, std::vector<QString>{Player::refusedAddressReason()});
                EXPECT_EQ(player->currentURL(), std::nullopt);
                EXPECT_FALSE(player->isPlaying());
            }
        }
    }
}

TEST_F(MpvModelTest, TheEndContinuesWithTheNextUpNextVideo) {
    progressiveEntry(videoA, {});
    progressiveEntry(videoB, {});
    library->addToEnd({videoB});
    openAndWait(videoA);
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == videoB; }, 30000))
        << model->error().value_or("").toStdString();
    EXPECT_TRUE(library->entry(videoA)->finished);
    ASSERT_TRUE(playsToTheEnd(videoB));
    EXPECT_TRUE(library->org().upNext.isEmpty());
}

TEST_F(MpvModelTest, ALiveStreamHasAWindowThatKeepsSeeksInsideAndGoesLive) {
    const auto& live = MediaFixtures::get().item("hls_live");
    LiveRoute media{.path = "/live/video.m3u8",
                    .segmentSeconds = live["segment_duration"].get<double>(),
                    .window = 6};
    for (const auto& segment : live["segments"])
        media.segments.push_back("/" + segment.get<std::string>());
    server_->addLiveRoute(media);
    server_->addRoute({.path = "/live/master.m3u8",
                       .body = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90,"
                               "CODECS=\"" +
                               live["codecs"].get<std::string>() + "\"\nvideo.m3u8\n"});
    json::Value reply =
        mainSiteHLS(videoA, 0, serverURL("/live/master.m3u8"), clock.now().unixSeconds() + 7200);
    reply["live_status"] = "is_live";
    resolveTo(reply);
    openAndWait(videoA);
    ASSERT_TRUE(model->isLive()) << model->error().value_or("").toStdString();

    const auto hasWindow = [&] {
        const auto [start, end] = model->liveWindow();
        return end > start + 1;
    };
    ASSERT_TRUE(waitUntil(hasWindow, 30000)) << model->error().value_or("").toStdString();
    const auto [start, end] = model->liveWindow();
    model->seek(start - 100);
    EXPECT_GE(model->currentTime(), start);
    EXPECT_LE(model->currentTime(), end);
    EXPECT_TRUE(waitUntil([&] {
        const double at = mpv->currentTime();
        return at >= start - 0.5 && at <= model->liveWindow().second + 0.5;
    })) << mpv->currentTime();

    model->goLive();
    EXPECT_EQ(model->rate(), 1);
    EXPECT_TRUE(waitUntil([&] { return mpv->isPlaying() && mpv->rate() == 1.0; }));
    EXPECT_TRUE(waitUntil([&] { return model->behindLive() < 6; }, 30000)) << model->behindLive();
    EXPECT_FALSE(model->error());
}

TEST(MpvRender, OneFrameIsDrawnBySoftware) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    MpvPlayer player(MpvPlayer::Options{.videoOutput = QStringLiteral("libmpv"),
                                        .audioOutput = QStringLiteral("null")});
    std::unique_ptr<MpvRenderContext> renderer = player.createSoftwareRenderContext();
    EXPECT_THROW(player.createSoftwareRenderContext(), std::logic_error);
    ASSERT_TRUE(renderer->isSoftware());

    const QString file = QString::fromStdString(MediaFixtures::get().path("progressive").string());
    bool ready = false;
    QObject::connect(&player, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString&) {
                         ready |= status == PlayerItemStatus::readyToPlay;
                     });
    player.replaceCurrentItem(PlayerAsset{QUrl::fromLocalFile(file), std::nullopt}, {});
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    player.play(1);
    QImage frame;
    ASSERT_TRUE(waitUntil([&] {
        if (!renderer->frameWaiting())
            return false;
        frame = renderer->renderImage(QSize(160, 90));
        // The test picture is colourful; an undrawn image stays black.
        for (int y = 0; y < frame.height(); y += 9)
            for (int x = 0; x < frame.width(); x += 16)
                if (frame.pixelColor(x, y).lightness() > 40)
                    return true;
        return false;
    })) << "no drawn frame";
    EXPECT_EQ(frame.size(), QSize(160, 90));
}

// Mute and the end of a seek reach the model from the event loop, after the
// call that caused them returned: a seek superseded by a new item never
// reports into the model's loading of that item.
TEST(MpvPlayerSignals, ComeFromTheEventLoopNeverFromInsideACall) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    MpvPlayer player(MpvPlayer::Options{.videoOutput = QStringLiteral("null"),
                                        .audioOutput = QStringLiteral("null")});
    const PlayerAsset file{QUrl::fromLocalFile(QString::fromStdString(
                               MediaFixtures::get().path("progressive").string())),
                           std::nullopt};
    bool ready = false;
    bool inCall = false;
    std::vector<std::string> fromInsideACall;
    std::vector<bool> mutes;
    QObject::connect(&player, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString&) {
                         ready |= status == PlayerItemStatus::readyToPlay;
                     });
    QObject::connect(&player, &Player::mutedChanged, [&](bool muted) {
        if (inCall)
            fromInsideACall.push_back("mutedChanged");
        mutes.push_back(muted);
    });
    player.replaceCurrentItem(file, {});
    ASSERT_TRUE(waitUntil([&] { return ready; }));

    std::optional<bool> seekFinished;
    inCall = true;
    player.seek(2, true, [&](bool finished) {
        if (inCall)
            fromInsideACall.push_back("seek done");
        seekFinished = finished;
    });
    player.replaceCurrentItem(file, {});
    player.setMuted(true);
    player.setMuted(false);
    player.setMuted(true);
    inCall = false;
    EXPECT_TRUE(fromInsideACall.empty()) << fromInsideACall.front();
    ASSERT_TRUE(waitUntil([&] { return seekFinished.has_value() && !mutes.empty(); }));
    EXPECT_EQ(seekFinished, false) << "superseded by the new item";
    QCoreApplication::processEvents();
    EXPECT_EQ(mutes, std::vector<bool>{true}) << "what holds once the loop runs, once";
    EXPECT_TRUE(player.isMuted());
}

// mpv is made with the first item, not with the player: the rate and mute
// set before then are what it starts with, and mute is told once.
TEST(MpvPlayerItems, WhatIsSetBeforeTheFirstItemIsWhatMpvStartsWith) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    MpvPlayer player(MpvPlayer::Options{.videoOutput = QStringLiteral("null"),
                                        .audioOutput = QStringLiteral("null")});
    std::vector<bool> mutes;
    QObject::connect(&player, &Player::mutedChanged, [&](bool muted) { mutes.push_back(muted); });
    bool ready = false;
    QObject::connect(&player, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString&) {
                         ready |= status == PlayerItemStatus::readyToPlay;
                     });
    player.setRate(2);
    player.setMuted(true);
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_FALSE(player.itemDuration());

    player.replaceCurrentItem(PlayerAsset{QUrl::fromLocalFile(QString::fromStdString(
                                              MediaFixtures::get().path("progressive").string())),
                                          std::nullopt},
                              {});
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    QCoreApplication::processEvents();
    // Both are read back from mpv's own properties once it runs.
    EXPECT_EQ(player.rate(), 2);
    EXPECT_TRUE(player.isMuted());
    EXPECT_EQ(mutes, std::vector<bool>{true});
    EXPECT_TRUE(player.itemDuration());
    player.play(2);
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.5; }));
}

// The item opens at its start, and a seek asked for the moment the item is
// ready ends where it was asked: the restart mpv reports for the item's own
// start, which may reach the player after that seek was asked for, neither
// ends the seek nor puts the position back.
TEST(MpvPlayerItems, AnItemOpensAtItsStartAndAnEarlySeekEndsWhereAsked) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.mp4"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string& bytes = longVideoBytes(30);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    struct Case {
        const char* name;
        std::optional<double> start;
        std::optional<double> seekOnReady;
        double expected;
    };
    const std::vector<Case> cases = {
        {"from the beginning", std::nullopt, std::nullopt, 0},
        {"at its start", 12, std::nullopt, 12},
        {"a seek once ready", std::nullopt, 20, 20},
        {"a seek once ready from a start", 12, 20, 20},
    };
    for (int round = 0; round < 5; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            MpvPlayer player(MpvPlayer::Options{.videoOutput = QStringLiteral("null"),
                                                .audioOutput = QStringLiteral("null")});
            std::optional<bool> seekDone;
            std::vector<double> ticks;
            QObject::connect(&player, &Player::ticked,
                             [&](double seconds) { ticks.push_back(seconds); });
            QObject::connect(&player, &Player::itemStatusChanged,
                             [&](Player::ItemID, PlayerItemStatus status, const QString&) {
                                 if (status != PlayerItemStatus::readyToPlay)
                                     return;
                                 EXPECT_NEAR(player.currentTime(), c.start.value_or(0), 0.5);
                                 if (c.seekOnReady)
                                     player.seek(*c.seekOnReady, true,
                                                 [&](bool finished) { seekDone = finished; });
                                 player.play(1);
                             });
            PlayerItemSettings settings;
            settings.startSeconds = c.start;
            player.replaceCurrentItem(PlayerAsset{QUrl::fromLocalFile(path), std::nullopt},
                                      settings);
            ASSERT_TRUE(waitUntil([&] {
                return (!c.seekOnReady || seekDone) && ticks.size() >= 3 &&
                       ticks.back() > c.expected + 0.3;
            })) << (ticks.empty() ? -1 : ticks.back());
            EXPECT_EQ(seekDone.value_or(true), true);
            for (const double tick : ticks)
                EXPECT_GE(tick, c.expected - 0.5) << "playback went back before where it began";
            EXPECT_LT(ticks.front(), c.expected + 1.5);
        }
}

TEST(MpvPlayerItems, OnlyWebAddressesAndFilesAreOpened) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    MpvPlayer player(MpvPlayer::Options{.videoOutput = QStringLiteral("null"),
                                        .audioOutput = QStringLiteral("null")});
    std::optional<QString> failure;
    QObject::connect(&player, &Player::itemStatusChanged,
                     [&](Player::ItemID, PlayerItemStatus status, const QString& reason) {
                         if (status == PlayerItemStatus::failed)
                             failure = reason;
                     });
    const Player::ItemID item = player.replaceCurrentItem(
        PlayerAsset{QUrl(QStringLiteral("ftp://127.0.0.1/x.mp4")), std::nullopt}, {});
    EXPECT_EQ(player.currentItem(), item);
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure, QStringLiteral("only http, https and downloaded files are played"));
    EXPECT_FALSE(player.isPlaying());
}

} // namespace
} // namespace orvane::testing
