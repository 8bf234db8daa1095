// Captions and transcript against caption files on the fixture server: the
// cue cache in the library folder, empty files, addresses that ran out and
// the re-resolve that renews them (keeping a machine translation), results
// that arrive after the video changed, the overlay line and the cached
// transcript.
#include "FixtureServer.h"
#include "Library/Log.h"
#include "ModelFixture.h"

#include <QDir>
#include <QFile>

namespace orvane::testing {
namespace {

using fixtures::FixtureServer;

// One fixture server serves the caption files, and the model opens library entries whose tracks
// point at it. Cues come from the library's cache when it holds some, otherwise from the track's
// address, which is first renewed by a resolve if it has five minutes or less left. Fetched cues
// are cached and feed both the overlay line and the transcript. Fetches finish in the event loop,
// so tests wait for a state, a cue count or a file, and then count the server's requests to tell a
// fetch from a cache hit.
const std::string englishVTT = "WEBVTT\n\n"
                               "00:00:01.000 --> 00:00:04.000\nHello there\n\n"
                               "00:00:20.000 --> 00:00:23.000\nSecond part\n";
const std::string germanVTT = "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nHallo\n";
// The site's machine translations come as its JSON timed text.
const std::string germanTimedText =
    R"({"events":[{"tStartMs":1000,"dDurationMs":3000,"segs":[{"utf8":"Hallo"}]}]})";

class CaptionTest : public ModelFixture {
protected:
    // The server is started once for the suite and shared by its tests; SetUp clears it, so that
    // routes, faults and request counts of one test do not reach the next.
    static void SetUpTestSuite() { server_ = std::make_unique<FixtureServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ModelFixture::SetUp();
        server_->reset();
    }

    // A caption file's address that stays valid for lifetime seconds.
    QString address(const std::string& path, double lifetime) const {
        // The expiry is reckoned from the fixture's clock, in whole seconds, so lifetime means
        // time left as the model sees it.
        const auto expires = static_cast<long long>(clock.now().unixSeconds() + lifetime);
        return QString::fromStdString(server_->url(path + "?expire=" + std::to_string(expires)));
    }
    CaptionTrack english(double lifetime = 3600) const {
        return CaptionTrack{QStringLiteral("en"), QStringLiteral("English"), false,
                            address("/cc/en.vtt", lifetime), QStringLiteral("vtt")};
    }
    // The language is the same as that of english(); the automatic flag tells the two apart, and
    // the cache file is named auto-en instead of en.
    CaptionTrack automatic(double lifetime = 3600) const {
        return CaptionTrack{QStringLiteral("en"), QStringLiteral("English (auto-generated)"), true,
                            address("/cc/auto-en.vtt", lifetime), QStringLiteral("vtt")};
    }
    // A route with a query answers only requests that carry those parameters. With none given, the
    // expire parameter in the address does not stand in the way.
    void serve(const std::string& path, const std::string& body,
               std::map<std::string, std::string> query = {}) {
        server_->addRoute({.path = path, .body = body, .query = std::move(query)});
    }
    // A stored video with these tracks, opened on the model.
    PlayerModel& openWithTracks(const QString& id, std::optional<std::vector<CaptionTrack>> tracks,
                                std::optional<QStringList> translatable = QStringList{}) {
        PlayerModel& m = model ? *model : makeModel();
        storedEntry(id, 600, 0, 3600);
        library->update(id, true, [&](LibraryEntry& e) {
            // An empty list says the video is known to have no captions. nullopt says nothing is
            // known yet, and then opening the video leads to a resolve.
            e.captions = tracks;
            e.translatable = translatable;
        });
        openAndWait(id);
        return m;
    }
    // The name is the video's key, a dot and the track's name. Tests use it to place a file
    // beforehand or to see that a result was stored.
    QString cacheFile(const QString& id, const QString& track) const {
        return library->folder() + QStringLiteral("/captions/") + id + QLatin1Char('.') + track +
               QStringLiteral(".json");
    }
    // The engine's answer with caption files the site offers.
    json::Value resolvedWith(const json::Value& subtitles, const json::Value& automatic) const {
        // The stream's own address lasts two hours, so only the caption addresses given by the
        // test can call for a renewal.
        json::Value info = mainSiteHLS(videoA, 600, QStringLiteral("http://127.0.0.1:9/m.m3u8"),
                                       clock.now().unixSeconds() + 7200);
        info["subtitles"] = subtitles;
        info["automatic_captions"] = automatic;
        return info;
    }
    // The answer lists files per language as an array, here with a single entry. Without a name
    // the field is left out altogether, not sent empty.
    json::Value vttFile(const QString& url, const char* name = nullptr) const {
        json::Value file{{"ext", "vtt"}, {"url", url.toStdString()}};
        if (name)
            file["name"] = name;
        return json::Value::array({file});
    }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }

    static inline std::unique_ptr<FixtureServer> server_;
};

TEST_F(CaptionTest, CuesAreFetchedCachedAndShownOnlyWhileCaptionsAreOn) {
    serve("/cc/en.vtt", englishVTT);
    PlayerModel& m = openWithTracks(videoA, std::vector<CaptionTrack>{english(), automatic()});
    ASSERT_TRUE(waitUntil([&] { return m.transcriptState() == TranscriptState::ready; }));
    // Both tracks are English; the one written by the creator is preferred to the automatic one.
    EXPECT_EQ(m.captionTrack(), english());
    ASSERT_EQ(m.captionCues().size(), 2u);
    ASSERT_EQ(m.transcript().size(), 2u);
    EXPECT_EQ(m.transcript()[1].text, QStringLiteral("Second part"));
    EXPECT_TRUE(QFile::exists(cacheFile(videoA, QStringLiteral("en"))));

    fake->tick(2);
    // The cue from 1 to 4 is active at 2 seconds, so only the switch holds the text back.
    EXPECT_FALSE(m.captionText()) << "captions are off";
    m.toggleCaptions();
    // The text appears with the toggle itself, with no further tick of the player.
    EXPECT_EQ(m.captionText(), QStringLiteral("Hello there"));
    EXPECT_EQ(toastText(), QStringLiteral("Captions on · English, written by the creator"));
    EXPECT_TRUE(defaults->get<bool>(QStringLiteral("captions"), false));
    // 10 falls in the gap between the first cue's end at 4 and the second's start at 20.
    m.seek(10);
    EXPECT_FALSE(m.captionText());
    m.toggleCaptions();
    EXPECT_EQ(toastText(), QStringLiteral("Captions off"));

    // A video without captions, then back: the cache answers.
    openWithTracks(videoB, std::vector<CaptionTrack>{});
    EXPECT_FALSE(m.captionTrack());
    EXPECT_TRUE(m.captionCues().empty());
    EXPECT_EQ(m.transcriptState(), TranscriptState::unavailable);
    m.toggleCaptions();
    EXPECT_EQ(toastText(), QStringLiteral("This video has no captions"));
    openAndWait(videoA);
    // Checked with no wait after opening: cached cues must be there at once.
    EXPECT_EQ(m.captionCues().size(), 2u);
    // Still the one request from the first opening, so the second was answered by the cache.
    EXPECT_EQ(server_->requestsTo("/cc/en.vtt").size(), 1u);

    // The menu's choice of another track, fetched once and then cached.
    serve("/cc/auto-en.vtt", germanVTT);
    m.selectCaptionTrack(automatic());
    // A loopback fetch may already be done when it is awaited, so the new
    // cues can be there at once; the old track's never are.
    EXPECT_TRUE(m.captionCues().empty() || m.captionCues().front().text == QStringLiteral("Hallo"));
    // Choosing a track must leave captions switched on, or the choice would show nothing.
    EXPECT_TRUE(m.showCaptions());
    EXPECT_EQ(toastText(), QStringLiteral("Captions: English (auto-generated)"));
    ASSERT_TRUE(waitUntil([&] { return m.captionCues().size() == 1; }));
    EXPECT_TRUE(QFile::exists(cacheFile(videoA, QStringLiteral("auto-en"))));
    m.selectCaptionTrack(english());
    EXPECT_EQ(m.captionCues().size(), 2u) << "from the cache, at once";
    EXPECT_EQ(server_->requestsTo("/cc/en.vtt").size(), 1u);
}

TEST_F(CaptionTest, AnEmptyCaptionFileLeavesNoCacheAndNoTranscript) {
    makeModel();
    // The test writes into this folder itself, before the library has stored any cues there.
    QDir().mkpath(library->folder() + QStringLiteral("/captions"));
    QFile stale(cacheFile(videoA, QStringLiteral("en")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[]"); // an empty cache counts as none
    // Closing writes the buffered bytes out, so the model finds the complete file when the video
    // opens.
    stale.close();
    // A valid header with no cues: the fetch succeeds but yields nothing to show.
    serve("/cc/en.vtt", "WEBVTT\n\n");

    PlayerModel& m = openWithTracks(videoA, std::vector<CaptionTrack>{english()});
    ASSERT_TRUE(waitUntil([&] { return m.transcriptState() == TranscriptState::unavailable; }));
    // The request proves that the empty cache file was not taken as an answer.
    EXPECT_EQ(server_->requestsTo("/cc/en.vtt").size(), 1u);
    EXPECT_TRUE(m.transcript().empty());
    EXPECT_EQ(library->cachedCues(videoA, QStringLiteral("en")), std::vector<CaptionCue>{});
    m.toggleCaptions();
    EXPECT_TRUE(m.showCaptions()) << "the track is still selected";
}

TEST_F(CaptionTest, AnAddressRunningOutIsRenewedAndATranslationSurvivesTheRenewal) {
    serve("/cc/en.vtt", englishVTT);
    // The route asks for tlang=de, so a fetch of the plain automatic track would not receive this
    // German text.
    serve("/cc/auto-en.vtt", germanTimedText, {{"tlang", "de"}});
    makeModel();
    // The site's automatic track runs out in 200 s; the renewed one lasts.
    resolveTo(resolvedWith({{"en", vttFile(address("/cc/en.vtt", 3600), "English")}},
                           {{"en", vttFile(address("/cc/auto-en.vtt", 200))}}));
    // Exactly five minutes left counts as run out.
    PlayerModel& m = openWithTracks(videoA, std::vector<CaptionTrack>{english(300)});
    ASSERT_TRUE(waitUntil([&] { return m.captionCues().size() == 2; }));
    EXPECT_EQ(sent("resolve").size(), 1u);
    // The video was opened with one track; the renewal replaced the list with the creator's and
    // the automatic one.
    EXPECT_EQ(m.captionTracks().size(), 2u);
    // The renewed list is written to the library too, so the next opening does not start from the
    // old addresses.
    EXPECT_EQ(library->entry(videoA)->captions, m.captionTracks());
    // The automatic track's language becomes a source for translation.
    EXPECT_EQ(library->entry(videoA)->translatable, QStringList{QStringLiteral("en")});
    EXPECT_EQ(server_->requestsTo("/cc/en.vtt").size(), 1u) << "only the renewed address";

    // Set before translating, because the source's 200 seconds are under the five-minute limit and
    // force a second resolve. Its expiry of 7200 seconds marks the new address.
    resolveTo(resolvedWith({{"en", vttFile(address("/cc/en.vtt", 3600), "English")}},
                           {{"en", vttFile(address("/cc/auto-en.vtt", 7200))}}));
    m.translateCaptions(QStringLiteral("de"));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Captions: ")));
    // The German file has one cue and the English one two, so the count shows that the translation
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return m.captionCues().size() == 1; }));
    EXPECT_EQ(sent("resolve").size(), 2u) << "the source's address had run out";
    ASSERT_TRUE(m.captionTrack());
    // The renewal replaces the track list, so the translation has to be built again on the new
    // source and stay selected.
    EXPECT_EQ(m.captionTrack()->lang, QStringLiteral("de-from-en"));
    EXPECT_TRUE(m.captionTrack()->url.contains(QStringLiteral("tlang=de")));
    // The new expiry in the address shows that it was derived from the renewed source and not kept
    // from the old one.
    EXPECT_TRUE(m.captionTrack()->url.contains(
        QString::number(static_cast<long long>(clock.now().unixSeconds() + 7200))));
    // The creator's track, the automatic one and the translation.
    EXPECT_EQ(m.captionTracks().size(), 3u);
    EXPECT_EQ(m.captionCues().front().text, QStringLiteral("Hallo"));

    m.translateCaptions(QStringLiteral("de"));
    EXPECT_EQ(m.captionTracks().size(), 3u) << "listed once";
    EXPECT_EQ(m.captionTrack()->lang, QStringLiteral("de-from-en"));

    openWithTracks(videoB, std::vector<CaptionTrack>{});
    // With no source track the call ends in a message.
    m.translateCaptions(QStringLiteral("de"));
    EXPECT_EQ(toastText(), QStringLiteral("This video has no captions to translate"));
}

TEST_F(CaptionTest, ALateResultIsCachedButChangesNothingOnScreen) {
    serve("/cc/en.vtt", englishVTT);
    // The first request is held back for a second, which leaves the fetch for the first video
    // under way while the second one opens.
    server_->addFault({.path = "/cc/en.vtt", .count = 1, .delaySeconds = 1});
    PlayerModel& m = openWithTracks(videoA, std::vector<CaptionTrack>{english()});
    openWithTracks(videoB, std::vector<CaptionTrack>{});
    // The cache file is the sign that the late result has arrived; the screen is meant to show
    // nothing of it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(cacheFile(videoA, QStringLiteral("en"))); }));
    // Allows a little more time in which a wrongly applied result would show itself.
    settle(100);
    EXPECT_TRUE(m.captionCues().empty());
    EXPECT_TRUE(m.transcript().empty());
    EXPECT_EQ(m.transcriptState(), TranscriptState::unavailable);
}

TEST_F(CaptionTest, TheOverlayShowsTheLastTwoActiveCuesOfTheLastFour) {
    makeModel();
    const std::vector<CaptionCue> cues{
        {0, 10, QStringLiteral("a")},  {1, 3, QStringLiteral("b")}, {2, 12, QStringLiteral("c")},
        {4, 12, QStringLiteral("d")},  {5, 6, QStringLiteral("e")}, {20, 25, QStringLiteral("f")},
        {25, 30, QStringLiteral("g")},
    };
    // Stored before the video opens, so the cues need no route on the server, and the empty
    // request list below confirms that none was asked for.
    library->storeCues(videoA, QStringLiteral("en"), cues);
    PlayerModel& m = openWithTracks(videoA, std::vector<CaptionTrack>{english()});
    EXPECT_EQ(m.captionCues(), cues) << "from the cache";
    EXPECT_TRUE(server_->requests().empty());
    m.setShowCaptions(true);
    struct Case {
        double t;
        std::optional<QString> text;
    };
    // A cue is active from its start up to but not including its end. Only the last four cues
    // started so far are looked at, and the last two active ones are joined. At 5.5 those four are
    // b, c, d and e; b ended at 3, and of c, d and e the last two remain. At 25 f has just ended
    // and g has just begun, so g stands alone.
    for (const Case& c : {
             Case{0.5, QStringLiteral("a")},
             Case{4.5, QStringLiteral("c\nd")}, // three active, the last two shown
             Case{5.5, QStringLiteral("d\ne")}, // a is more than three cues back
             Case{6, QStringLiteral("c\nd")},   // e ends now
             Case{15, std::nullopt},
             Case{20, QStringLiteral("f")}, // starts now
             Case{25, QStringLiteral("g")},
             Case{-1, std::nullopt},
         }) {
        SCOPED_TRACE(c.t);
        fake->tick(c.t);
        EXPECT_EQ(m.captionText(), c.text);
    }
    // Switching off clears the text at once, whatever the position.
    m.setShowCaptions(false);
    EXPECT_FALSE(m.captionText());
}

TEST_F(CaptionTest, TheCachedTranscriptIsReadOnlyInsideItsFolder) {
    makeModel();
    const QString folder = library->folder() + QStringLiteral("/transcripts");
    QDir().mkpath(folder);
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return void. The file
    // is written out and closed when it goes out of scope.
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    const QByteArray lines = R"([{"id":0,"start":0,"text":"Cached words"}])";
    write(folder + QLatin1Char('/') + videoA + QStringLiteral(".json"), lines);

    // No track yet: the cached transcript shows; the re-resolve then brings
    // a track whose file fails, which leaves the transcript in place.
    resolveTo(resolvedWith({{"en", vttFile(address("/cc/gone.vtt", 3600), "English")}},
                           json::Value::object()));
    PlayerModel& m = openWithTracks(videoA, std::nullopt, std::nullopt);
    // Checked straight after opening, while the transcript can only have come from the file in the
    // folder.
    EXPECT_EQ(m.transcriptState(), TranscriptState::ready);
    ASSERT_EQ(m.transcript().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return server_->requestsTo("/cc/gone.vtt").size() == 1; }));
    // A request seen by the server does not mean that the model has handled the failure; the log
    // line for this video and track does.
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& line : Log::tail())
            if (line.contains(QStringLiteral("captions ") + videoA + QStringLiteral(" en: ")))
                return true;
        return false;
    }));
    settle();
    // The failed fetch must not turn a transcript that is already shown into an unavailable one.
    EXPECT_EQ(m.transcriptState(), TranscriptState::ready);
    EXPECT_EQ(m.transcript().front().text, QStringLiteral("Cached words"));
    // The track from the resolve is selected even though its file could not be loaded.
    EXPECT_EQ(m.captionTrack()->lang, QStringLiteral("en"));

    // A link planted in the folder, and a key that would climb out of it.
    write(library->folder() + QStringLiteral("/outside.json"), lines);
    // The link bears the name that the second video's transcript would have, but leads to a file
    // outside the folder.
    ASSERT_TRUE(QFile::link(library->folder() + QStringLiteral("/outside.json"),
                            folder + QLatin1Char('/') + videoB + QStringLiteral(".json")));
    openWithTracks(videoB, std::vector<CaptionTrack>{});
    EXPECT_TRUE(m.transcript().empty());
    EXPECT_EQ(m.transcriptState(), TranscriptState::unavailable);
    // Put after the folder's path and followed by .json, this key would name the same
    // outside.json.
    const QString climbing = QStringLiteral("../outside");
    openWithTracks(climbing, std::vector<CaptionTrack>{});
    // The entry itself still opens under this key; it is just the transcript that stays empty.
    EXPECT_EQ(m.entryID(), climbing);
    EXPECT_TRUE(m.transcript().empty());
}

} // namespace
} // namespace orvane::testing
