// Resolution of links through the engine protocol, against the fixture kit's
// fake engine answering from a catalogue of recorded engine replies.
#include "EngineFixture.h"
#include "Library/Log.h"
#include "ResolveTestSupport.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::engineReply;
using orvane::testing::languagesPreferring;

namespace {

const QString watchLink = QStringLiteral("https://www.youtube.com/watch?v=wKq3Hn0Ra7E");
const QString clipLink = QStringLiteral("https://clipsite.example/v/48213077");
// The expiry is a path segment here, /expire/1767225600/, not a query parameter as in the
// addresses of single files.
const QString firstManifest = QStringLiteral(
    "https://manifest.googlevideo.com/api/manifest/hls_variant/expire/1767225600/ei/Zk9xZ/id/"
    "wKq3Hn0Ra7E.1/source/youtube/playlist_type/DVR/file/index.m3u8");

// Which of the recorded reply's formats a stream was built from.
std::vector<QString> trackIDs(const std::vector<DASHTrack>& tracks) {
    // Keeps the order of the tracks, so comparisons with this list check the order as well as the
    // choice.
    std::vector<QString> ids;
    for (const DASHTrack& track : tracks)
        ids.push_back(track.id);
    return ids;
}

// Marks where a test begins in the log, which the tests of one process share. SetUp() writes it
// and logLines() looks for it.
const QString testStart = QStringLiteral("resolve test starts");

// The current test's log lines, after their stamps, that start with prefix.
QStringList logLines(const QString& prefix) {
    // Each marker empties the list, so what remains comes after the last one and belongs to the
    // current test.
    QStringList lines;
    for (const QString& line : Log::tail()) {
        // The stamp takes up the first 9 characters. If its length changes, neither the marker nor
        // a prefix matches any more, and checks that expect no lines would pass without testing
        // anything.
        const QString text = line.mid(9);
        if (text == testStart)
            lines.clear();
        else if (text.startsWith(prefix))
            lines.append(text);
    }
    return lines;
}

// Each test fills a catalogue of links and replies, resolves a link through the fake engine, and
// checks the result, the recorded requests and the log lines.
class ResolveTest : public orvane::testing::EngineFixture {
protected:
    // The empty catalogue gives the engine a file to read even in a test that sets no answer. Both
    // switches that force DASH are cleared, because either one would replace the manifest most
    // tests expect. The log marker comes last, so lines from the set-up are not counted as the
    // test's.
    void SetUp() override {
        EngineFixture::SetUp();
        writeLinks();
        qunsetenv("ORVANE_FORCE_DASH");
        Defaults::standard().remove(QStringLiteral("forceDASH"));
        Log::info(testStart);
    }
    // The environment and the user defaults outlive the fixture, and a failed ASSERT_ can leave a
    // test with a switch still set.
    void TearDown() override {
        qunsetenv("ORVANE_FORCE_DASH");
        Defaults::standard().remove(QStringLiteral("forceDASH"));
    }

    // The engine answers link with reply (or fails with error); a link it
    // was given no answer for fails as an unsupported one.
    void answer(const QString& link, json::Value reply) {
        // A second answer for the same link replaces the first. Tests do this while their engine
        // is already running and expect the next request to get the new reply.
        links[link.toStdString()] = json::Value{{"result", std::move(reply)}};
        writeLinks();
    }
    // Writes an "error" entry in place of "result", also replacing an earlier answer for the link.
    void fail(const QString& link, const std::string& error) {
        links[link.toStdString()] = json::Value{{"error", error}};
        writeLinks();
    }
    void writeLinks() {
        writeJson(QStringLiteral("catalogue.json"), json::Value{{"links", links}});
    }

    using Outcome = orvane::testing::Outcome<Resolver::Resolved>;

    // Creates the engine on first use, so a test can put its own into the member beforehand, as
    // NoEngine does. Options without languages get a French-speaking user, which keeps the caption
    // order independent of the machine.
    Outcome resolve(const QString& link, Resolver::ResolveOptions options = {}) {
        if (!engine)
            makeEngine();
        if (!options.languages)
            options.languages = languagesPreferring({"fr-FR"});
        return orvane::testing::finish(Resolver::resolve(link, *engine, std::move(options)), 15000);
    }

    // A failure is recorded without stopping the test, and an empty result is returned. The checks
    // that follow then fail too, so the first message is the one to read.
    Resolver::Resolved resolved(const QString& link, Resolver::ResolveOptions options = {}) {
        Outcome outcome = resolve(link, std::move(options));
        if (!outcome.value) {
            ADD_FAILURE() << "failed: " << Resolver::friendly(outcome.error).toStdString();
            return {};
        }
        return *outcome.value;
    }

    // Removes the formats for which drop returns true and keeps the others in their order. The
    // order counts, because the first site manifest and the last complete file are the ones
    // chosen.
    json::Value mainSiteWithout(const std::function<bool(const json::Value&)>& drop) {
        json::Value reply = engineReply("main_site.json");
        json::Value kept = json::Value::array();
        for (const json::Value& format : reply["formats"])
            if (!drop(format))
                kept.push_back(format);
        reply["formats"] = kept;
        return reply;
    }

    json::Value links = json::Value::object();
};

} // namespace

TEST_F(ResolveTest, SiteHLSManifestWithItsExpiry) {
    answer(watchLink, engineReply("main_site.json"));
    const Resolver::Resolved r = resolved(watchLink);

    // The first manifest naming "hls_variant", though a later one and earlier
    // manifests of other kinds exist.
    EXPECT_EQ(r.stream.url, firstManifest);
    // The time is the one in the manifest's own address, from its /expire/ segment.
    EXPECT_EQ(r.stream.expires, Date::fromUnixSeconds(1767225600));
    EXPECT_TRUE(r.stream.isHLS);
    EXPECT_EQ(r.stream.dash, std::nullopt);
    // The flag is left unset on the main site, as is the page below; a stream of another site has
    // direct set to true.
    EXPECT_EQ(r.stream.direct, std::nullopt);
    EXPECT_EQ(r.stream.headers, std::nullopt);
    EXPECT_TRUE(r.privateHeaders.empty());

    EXPECT_EQ(r.meta.id, "wKq3Hn0Ra7E");
    EXPECT_EQ(r.meta.title, "Hand-cut dovetails, start to finish");
    EXPECT_EQ(r.meta.channel, "Workshop Notes");
    EXPECT_DOUBLE_EQ(r.meta.duration, 754);
    EXPECT_EQ(r.meta.language, "en-US");
    EXPECT_EQ(r.meta.thumbnail, "https://i.ytimg.com/vi_webp/wKq3Hn0Ra7E/maxresdefault.webp");
    ASSERT_EQ(r.meta.chapters.size(), 2u);
    EXPECT_EQ(r.meta.chapters[1].title, "Sawing");
    EXPECT_EQ(r.meta.heatmap.size(), 2u);
    // No channel address in the reply: the channel page of its id.
    EXPECT_EQ(r.meta.channelURL, "https://www.youtube.com/channel/UCm3pB2yJ8wLx0tKq7fN4sdA");
    EXPECT_EQ(r.meta.page, std::nullopt);
    EXPECT_FALSE(r.isLive);

    ASSERT_TRUE(r.storyboard);
    EXPECT_EQ(r.storyboard->width, 160);
    EXPECT_EQ(r.translatable, QStringList({"de", "en", "fr"}));
    // Device copies may use AV1 whatever this machine decodes; the DRC and
    // WebM formats are never tracks.
    EXPECT_EQ(trackIDs(r.portable), (std::vector<QString>{"134", "396", "136", "398", "140"}));

    // The caption order for a French-speaking user of an English video.
    std::vector<std::pair<QString, bool>> captions;
    for (const CaptionTrack& track : r.captions)
        captions.emplace_back(track.lang, track.isAuto);
    // The human captions in the video's own language come first (en-GB for an en-US video), then
    // the user's French, then the automatic track en-orig, and last the remaining languages.
    EXPECT_EQ(
        captions,
        (std::vector<std::pair<QString, bool>>{
            {"en-GB", false}, {"fr", false}, {"en-orig", true}, {"de", false}, {"es", false}}));
    EXPECT_EQ(r.captions[0].format, std::nullopt); // json3 preferred over vtt
    EXPECT_EQ(r.captions[1].format, "vtt");        // the only form offered
    EXPECT_EQ(r.captions[2].name, "English (auto-generated)");

    // One request, with the link unchanged.
    const std::vector<json::Value> requests = records(QStringLiteral("requests.jsonl"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["request"]["op"], "resolve");
    EXPECT_EQ(requests[0]["request"]["url"], watchLink.toStdString());
    EXPECT_EQ(requests[0]["request"].size(), 3u); // op, url and the engine's id

    const QStringList lines = logLines(QStringLiteral("resolved "));
    ASSERT_EQ(lines.size(), 1);
    // The line names the site, the video and the time taken, with exactly two decimals. The time
    // varies from run to run, hence a pattern.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^resolved Youtube wKq3Hn0Ra7E in \\d+\\.\\d\\ds$"))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(logLines(QStringLiteral("no HLS manifest")).isEmpty());
}

TEST_F(ResolveTest, ForcedDASH) {
    answer(watchLink, engineReply("main_site.json"));
    qputenv("ORVANE_FORCE_DASH", "1");
    Resolver::Resolved r = resolved(watchLink);
    // The stream gets an address in the application's own scheme, made from the video id, and the
    // tracks travel beside it. It still counts as HLS, since the address is that of a master
    // playlist.
    EXPECT_EQ(r.stream.url, "orvane-dash://wKq3Hn0Ra7E/master.m3u8");
    EXPECT_TRUE(r.stream.isHLS);
    ASSERT_TRUE(r.stream.dash);
    // H.264 only, as this machine decodes no AV1 in hardware by default.
    EXPECT_EQ(trackIDs(*r.stream.dash), (std::vector<QString>{"134", "136", "140"}));
    // Each track knows how much its segment index should cover.
    for (const DASHTrack& track : *r.stream.dash)
        EXPECT_EQ(track.duration, 754.0) << track.id.toStdString();
    for (const DASHTrack& track : r.portable)
        EXPECT_EQ(track.duration, 754.0) << track.id.toStdString();
    // The first track is video; its address tells the expiry.
    EXPECT_EQ(r.stream.expires, Date::fromUnixSeconds(1767214800));
    // The list for other devices keeps all 5 tracks, including the AV1 tracks 396 and 398 that are
    // missing from this machine's 3.
    EXPECT_EQ(r.portable.size(), 5u);
    // The 3 tracks are two of video, 134 and 136, and the audio track 140. The word "(forced)"
    // sets this line apart from a real lack of a manifest.
    EXPECT_EQ(logLines(QStringLiteral("no HLS manifest")),
              QStringList({"no HLS manifest (forced) \u2014 DASH fallback with 3 tracks"}));

    // Any other value of the variable leaves it to the user default.
    qputenv("ORVANE_FORCE_DASH", "true");
    // With "true" in the variable and no user default set, the site's manifest is back.
    EXPECT_EQ(resolved(watchLink).stream.url, firstManifest);
    // The variable still holds "true" here, so it is the user default that switches DASH on.
    Defaults::standard().set(QStringLiteral("forceDASH"), true);
    EXPECT_TRUE(Resolver::forceDASH());
    // With AV1 in hardware, the stream gets the same five tracks as the copies for other devices.
    // The languages left out here are filled in by resolve().
    r = resolved(watchLink, {.av1InHardware = [] { return true; }, .languages = std::nullopt});
    EXPECT_EQ(trackIDs(*r.stream.dash), (std::vector<QString>{"134", "396", "136", "398", "140"}));
    Defaults::standard().set(QStringLiteral("forceDASH"), false);
    EXPECT_FALSE(Resolver::forceDASH());
    EXPECT_EQ(resolved(watchLink).stream.url, firstManifest);
}

TEST_F(ResolveTest, DASHFallbackWithoutASiteManifest) {
    // Manifests of other kinds are never chosen on the main site.
    answer(watchLink, mainSiteWithout([](const json::Value& format) {
               // A format without the key yields an empty text, in which nothing is found, so it
               // stays. Manifests of other kinds stay too, which is what makes the choice below a
               // real one.
               return format.value("manifest_url", "").find("hls_variant") != std::string::npos;
           }));
    const Resolver::Resolved r = resolved(watchLink);
    EXPECT_EQ(r.stream.url, "orvane-dash://wKq3Hn0Ra7E/master.m3u8");
    EXPECT_EQ(trackIDs(*r.stream.dash), (std::vector<QString>{"134", "136", "140"}));
    EXPECT_EQ(r.stream.direct, std::nullopt);
    // Compared with the forced case, the line lacks "(forced)".
    EXPECT_EQ(logLines(QStringLiteral("no HLS manifest")),
              QStringList({"no HLS manifest \u2014 DASH fallback with 3 tracks"}));
}

TEST_F(ResolveTest, ProgressiveFallback) {
    // Only muxed files and audio: the last file with both codecs and an
    // address wins; a file with no audio codec named is skipped.
    json::Value reply = engineReply("main_site.json");
    // Formats 18 and 22 both qualify, and 22 wins because it comes later. Format 37 has no
    // address, 38 names no audio codec, and 140 has no video.
    reply["formats"] = json::Value::array({
        {{"format_id", "18"},
         {"url", "https://rr3.googlevideo.com/videoplayback?expire=1767218400&itag=18"},
         {"vcodec", "avc1.42001E"},
         {"acodec", "mp4a.40.2"},
         {"ext", "mp4"}},
        {{"format_id", "22"},
         {"url", "https://rr3.googlevideo.com/videoplayback?expire=1767222000&itag=22"},
         {"vcodec", "avc1.64001F"},
         {"acodec", "mp4a.40.2"},
         {"ext", "mp4"}},
        {{"format_id", "37"}, {"vcodec", "avc1.640028"}, {"acodec", "mp4a.40.2"}, {"ext", "mp4"}},
        {{"format_id", "38"},
         {"url", "https://rr3.googlevideo.com/videoplayback?itag=38"},
         {"vcodec", "avc1.640028"},
         {"ext", "mp4"}},
        {{"format_id", "140"},
         {"url", "https://rr3.googlevideo.com/videoplayback?itag=140"},
         {"vcodec", "none"},
         {"acodec", "mp4a.40.2"},
         {"ext", "m4a"},
         {"container", "m4a_dash"}},
    });
    answer(watchLink, reply);
    Resolver::Resolved r = resolved(watchLink);
    EXPECT_EQ(r.stream.url, "https://rr3.googlevideo.com/videoplayback?expire=1767222000&itag=22");
    // The time comes from the expire parameter of the chosen file 22; file 18 would have given
    // 1767218400.
    EXPECT_EQ(r.stream.expires, Date::fromUnixSeconds(1767222000));
    EXPECT_FALSE(r.stream.isHLS);
    EXPECT_EQ(r.stream.dash, std::nullopt);
    EXPECT_EQ(r.stream.direct, std::nullopt);
    // The audio track 140 alone is no base for a copy, so the list stays empty instead of holding
    // sound without a picture.
    EXPECT_TRUE(r.portable.empty());
    // The recorded reply does give a storyboard in the first test. Replacing its formats took that
    // away too.
    EXPECT_EQ(r.storyboard, std::nullopt);

    // Forcing DASH with no track to build it from still finds the file.
    qputenv("ORVANE_FORCE_DASH", "1");
    r = resolved(watchLink);
    EXPECT_EQ(r.stream.url, "https://rr3.googlevideo.com/videoplayback?expire=1767222000&itag=22");
    // The line is written when DASH is really used, not when it is merely asked for.
    EXPECT_TRUE(logLines(QStringLiteral("no HLS manifest")).isEmpty());
}

TEST_F(ResolveTest, NoPlayableStream) {
    // A format that names no video codec yields an empty text, which is not "none", so it is
    // dropped as well. What remains has no picture and no manifest.
    json::Value audioOnly = mainSiteWithout([](const json::Value& format) {
        return format.value("vcodec", "") != "none" || format.contains("manifest_url");
    });
    answer(watchLink, audioOnly);
    // A reply without any formats is still a valid video record, so it has to end in the same
    // error and not in a decoding error.
    json::Value bare{{"id", "wKq3Hn0Ra7E"}, {"title", "Nothing here"}};
    answer("https://youtu.be/wKq3Hn0Ra7E", bare);
    for (const QString& link : {watchLink, QStringLiteral("https://youtu.be/wKq3Hn0Ra7E")}) {
        const Outcome outcome = resolve(link);
        const auto error = outcome.errorAs<ResolverError>();
        ASSERT_TRUE(error) << link.toStdString();
        EXPECT_EQ(error->kind(), ResolverError::Kind::noPlayableStream);
        EXPECT_EQ(Resolver::friendly(outcome.error),
                  "YouTube didn't offer a stream Orvane can play for this video.");
    }
}

TEST_F(ResolveTest, APremiereStartingBeyondTheCalendarIsAnUnreadableReply) {
    json::Value premiere = engineReply("main_site.json");
    premiere["live_status"] = "is_upcoming";
    // The number is a valid JSON double but far beyond any date. It has to be refused while the
    // reply is read, and the path in the error names the field.
    premiere["release_timestamp"] = 1e300;
    answer(watchLink, premiere);
    const auto error = resolve(watchLink).errorAs<json::DecodeError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), "$.release_timestamp");
}

TEST_F(ResolveTest, PremieresAndLiveStreams) {
    json::Value premiere = engineReply("main_site.json");
    premiere["live_status"] = "is_upcoming";
    premiere["release_timestamp"] = 1767304800;
    // Without formats there is no stream to find, so the upcoming error shows that the live status
    // is looked at first.
    premiere.erase("formats");
    answer(watchLink, premiere);
    // This reply has no release time, so the start below is unknown and not some default date.
    json::Value unannounced = engineReply("other_site_hls.json");
    unannounced["live_status"] = "is_upcoming";
    answer(clipLink, unannounced);

    auto error = resolve(watchLink).errorAs<ResolverError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResolverError::Kind::upcoming);
    EXPECT_EQ(error->start(), Date::fromUnixSeconds(1767304800));
    // Also for other sites, before their streams are looked at.
    error = resolve(clipLink).errorAs<ResolverError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResolverError::Kind::upcoming);
    EXPECT_EQ(error->start(), std::nullopt);
    // Failed resolutions must not leave a "resolved" line in the log.
    EXPECT_TRUE(logLines(QStringLiteral("resolved ")).isEmpty());

    json::Value live = engineReply("main_site.json");
    live["live_status"] = "is_live";
    answer(watchLink, live);
    const Resolver::Resolved r = resolved(watchLink);
    // A running live stream resolves like any video and uses the same manifest; only the flag
    // differs.
    EXPECT_TRUE(r.isLive);
    EXPECT_EQ(r.stream.url, firstManifest);
}

TEST_F(ResolveTest, WhichRepliesAreTheMainSite) {
    // No extractor named: the main site.
    json::Value unnamed = engineReply("main_site.json");
    unnamed.erase("extractor_key");
    answer(watchLink, unnamed);
    EXPECT_EQ(resolved(watchLink).meta.id, "wKq3Hn0Ra7E");
    // Only the exact name: any other spelling is another site, which gets no
    // DASH fallback and no site manifest.
    json::Value lower = engineReply("main_site.json");
    // The spelling differs from the real key in one capital letter.
    lower["extractor_key"] = "youtube";
    answer(watchLink, lower);
    const Outcome outcome = resolve(watchLink);
    ASSERT_TRUE(outcome.value) << Resolver::friendly(outcome.error).toStdString();
    // The key of a video of the main site stays its bare id.
    EXPECT_EQ(outcome.value->meta.id, "wKq3Hn0Ra7E");
    // The same recorded reply now takes the path for other sites: the stream is marked direct,
    // there are no tracks for other devices, and the page is kept.
    EXPECT_EQ(outcome.value->stream.direct, true);
    EXPECT_TRUE(outcome.value->portable.empty());
    EXPECT_EQ(outcome.value->meta.page, watchLink);
    // The log shows the extractor's name as the reply spells it, here in lower case.
    EXPECT_EQ(logLines(QStringLiteral("resolved youtube ")).size(), 1);
}

TEST_F(ResolveTest, OtherSites) {
    answer(clipLink, engineReply("other_site_hls.json"));
    const Resolver::Resolved hls = resolved(clipLink);
    // The site's name in front of the id keeps equal ids of two sites apart.
    EXPECT_EQ(hls.meta.id, "clipsite.48213077");
    EXPECT_EQ(hls.stream.url,
              "https://cdn.clipsite.example/48213077/master.m3u8?v=2&expires=1767225600");
    EXPECT_EQ(hls.stream.direct, true);
    // The reply's headers are split in two: the cookie goes to privateHeaders and the others stay
    // with the stream. Moving Cookie into this map would fail both comparisons.
    EXPECT_EQ(hls.stream.headers,
              (std::map<QString, QString>{{"Referer", "https://clipsite.example/"},
                                          {"X-Playback-Token", "t0k3n"}}));
    EXPECT_EQ(hls.privateHeaders,
              (std::map<QString, QString>{{"Cookie", "cs_session=4f1c2e9a77"}}));

    const QString fileLink = QStringLiteral("https://media.example.org/clips/2024/launch%20film");
    answer(fileLink, engineReply("other_site_files.json"));
    const Resolver::Resolved file = resolved(fileLink);
    // The engine's id for this clip contains slashes and a space, as the log line below shows. The
    // key holds 12 characters after "generic." in its place, which makes 20 in all.
    EXPECT_TRUE(file.meta.id.startsWith("generic."));
    EXPECT_EQ(file.meta.id.size(), 20);
    EXPECT_EQ(file.stream.url, "http://media.example.org/f/1080.mov?expire=1767225600");
    EXPECT_EQ(file.stream.headers, std::nullopt);

    // The log names the site and its own id, never the headers.
    EXPECT_EQ(logLines(QStringLiteral("resolved Clipsite 48213077 in ")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("resolved Generic clips/2024/launch film in ")).size(), 1);
    // Every text starts with an empty prefix, so this goes through all of the test's log lines.
    for (const QString& line : logLines(QString()))
        EXPECT_FALSE(line.contains("cs_session")) << line.toStdString();

    json::Value nothing = engineReply("other_site_hls.json");
    // Where the main site would report that no stream can be played, another site without formats
    // reads as having no videos.
    nothing.erase("formats");
    answer(clipLink, nothing);
    EXPECT_EQ(Resolver::friendly(resolve(clipLink).error), "No videos found at that link.");
}

TEST_F(ResolveTest, EngineFailuresPassThrough) {
    fail(watchLink, "ERROR: [youtube] wKq3Hn0Ra7E: Private video. Sign in if you've been granted "
                    "access to this video");
    // The engine's text reaches the caller word for word in the payload. It becomes a sentence
    // only in friendly().
    Outcome outcome = resolve(watchLink);
    auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResolverError::Kind::failed);
    EXPECT_EQ(error->payload(), "ERROR: [youtube] wKq3Hn0Ra7E: Private video. Sign in if you've "
                                "been granted access to this video");
    EXPECT_EQ(Resolver::friendly(outcome.error), "This video is private.");

    // A link the engine knows no extractor for.
    outcome = resolve(QStringLiteral("https://nothing.example/"));
    EXPECT_EQ(Resolver::friendly(outcome.error), "No videos found at that link.");

    // A reply that is not a video record: the decoding error, unchanged.
    answer(watchLink, json::Value{{"id", "wKq3Hn0Ra7E"}, {"formats", json::Value::array()}});
    // The reply has no title, so it fails while being read, before a stream is looked for.
    outcome = resolve(watchLink);
    EXPECT_TRUE(outcome.errorAs<json::DecodeError>());
    // Here the title is present but the single format holds just an address, which is refused in
    // the same way.
    answer(
        watchLink,
        json::Value{{"id", "wKq3Hn0Ra7E"}, {"title", "t"}, {"formats", {{{"url", "https://x"}}}}});
    outcome = resolve(watchLink);
    EXPECT_TRUE(outcome.errorAs<json::DecodeError>());
}

TEST_F(ResolveTest, NoEngine) {
    Engine::Setup missing = setup();
    missing.candidates = {root.filePath(QStringLiteral("elsewhere"))};
    // Setting the member beforehand keeps resolve() from creating the fixture's working engine.
    engine = Engine::create(missing);
    ASSERT_FALSE(engine->isAvailable());
    const Outcome outcome = resolve(watchLink);
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResolverError::Kind::toolMissing);
    EXPECT_EQ(error->payload(), "yt-dlp");
    // The error has to come before anything is started or sent: no launch and no recorded request.
    EXPECT_EQ(launches(), 0u);
    EXPECT_TRUE(records(QStringLiteral("requests.jsonl")).empty());
}

TEST_F(ResolveTest, ConcurrentResolutions) {
    answer(watchLink, engineReply("main_site.json"));
    answer(clipLink, engineReply("other_site_hls.json"));
    makeEngine();
    // The results and flags are filled through references while the tasks run, so they are
    // declared before the tasks and destroyed after them.
    Outcome a, b;
    bool doneA = false, doneB = false;
    Resolver::ResolveOptions options{.av1InHardware = {}, .languages = languagesPreferring({"en"})};
    // Returns without waiting for the result, so the second resolution can start on the same
    // engine before the first one is awaited. The resolve() helper waits for each link and could
    // not test this.
    auto taskA = orvane::testing::runInto<Resolver::Resolved>(
        [&] { return Resolver::resolve(watchLink, *engine, options); }, a, doneA);
    auto taskB = orvane::testing::runInto<Resolver::Resolved>(
        [&] { return Resolver::resolve(clipLink, *engine, options); }, b, doneB);
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return doneA && doneB; }));
    ASSERT_TRUE(a.value && b.value);
    // Each result must belong to its own link. Replies matched to the wrong request would swap the
    // two ids.
    EXPECT_EQ(a.value->meta.id, "wKq3Hn0Ra7E");
    EXPECT_EQ(b.value->meta.id, "clipsite.48213077");
}
