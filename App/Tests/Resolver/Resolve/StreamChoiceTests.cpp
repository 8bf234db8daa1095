// The pure parts of resolution: stream expiry, storyboards, translation
// languages, and the stream of another site with its headers.
#include "Models/VideoKey.h"
#include "Models/YTInfo.h"
#include "ResolveTestSupport.h"
#include "Resolver/OtherSites.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::engineReply;
using orvane::testing::languagesPreferring;

namespace {

// Runs a JSON reply through json::decode, so the tests hand Resolver the decoded struct and the
// field mapping of YTInfo is exercised along with the choice under test.
YTInfo decodeInfo(const json::Value& value) {
    return json::decode<YTInfo>(value);
}

std::vector<YTFormat> decodeFormats(const json::Value& value) {
    return json::decode<std::vector<YTFormat>>(value);
}

// other() of a reply, or the text it failed with.
struct OtherOutcome {
    // Set when resolution succeeded, and failure is then empty. After a ResolverError it is the
    // other way round: no value here, and the error's text in failure.
    std::optional<Resolver::Resolved> resolved;
    QString failure;
};

// Turns the throwing call into a value, so that a table of cases can check successes and failures
// alike. English is the fixed caption preference. Only ResolverError is caught; an exception of
// another type leaves the helper and fails the running test.
OtherOutcome otherOf(const json::Value& reply) {
    try {
        return {Resolver::other(decodeInfo(reply), languagesPreferring({"en"})), {}};
    } catch (const ResolverError& error) {
        // A non-fatal check: a wrong kind marks the test as failed, but the error's text still
        // reaches the caller for its own comparison.
        EXPECT_EQ(error.kind(), ResolverError::Kind::failed);
        return {std::nullopt, error.errorDescription()};
    }
}

// Builds the smallest reply the tests need around a list of formats. Passing null leaves the
// "formats" key out altogether, which is a different input from an empty array; NothingPlayable
// uses both.
json::Value clip(json::Value formats) {
    json::Value reply{{"id", "48213077"}, {"title", "Launch film"}, {"extractor_key", "Clipsite"}};
    if (!formats.is_null())
        reply["formats"] = std::move(formats);
    return reply;
}

} // namespace

TEST(Expiry, FromTheAddressOrThreeHoursOn) {
    const Date expected = Date::fromUnixSeconds(1767225600);
    EXPECT_EQ(
        Resolver::expiry("https://rr3.googlevideo.com/videoplayback?expire=1767225600&itag=18"),
        expected);
    // Streaming manifests carry the time as a path segment, "expire/1767225600/", instead of a
    // query parameter. Both spellings must give the same moment.
    EXPECT_EQ(Resolver::expiry("https://manifest.googlevideo.com/api/manifest/hls_variant/expire/"
                               "1767225600/ei/x/file/index.m3u8"),
              expected);
    // The first match counts.
    EXPECT_EQ(Resolver::expiry("https://a.example/expire/1767225600/x?expire=1"), expected);

    // None of these holds a usable expiry: a longer parameter name, a capital letter, a word
    // instead of digits, a number too large for 64 bits, and no address at all. Each must fall
    // back to three hours from now instead of failing.
    for (const char* url : {"https://cdn.example/master.m3u8?expires=1767225600",
                            "https://cdn.example/master.m3u8?Expire=1767225600",
                            "https://cdn.example/master.m3u8?expire=soon",
                            "https://cdn.example/v.mp4?expire=99999999999999999999999999", ""}) {
        // The fallback depends on the clock at the time of the call, so an exact comparison would
        // be unreliable. Reading the clock before and after brackets it: the result must lie
        // between before + 10800 s and after + 10800 s, and 10800 is 3 × 3600.
        const Date before = Date::now();
        const Date expiry = Resolver::expiry(url);
        const Date after = Date::now();
        EXPECT_GE(expiry, before.addingSeconds(10800)) << url;
        EXPECT_LE(expiry, after.addingSeconds(10800)) << url;
    }
}

TEST(Storyboard, TheWidestStoryboardFormat) {
    // The recorded reply: three levels, the widest is complete.
    const json::Value reply = engineReply("main_site.json");
    const std::optional<Storyboard> board = Resolver::storyboard(decodeFormats(reply["formats"]));
    // Fatal on purpose: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(board);
    EXPECT_EQ(board->width, 160);
    EXPECT_EQ(board->height, 90);
    EXPECT_EQ(board->rows, 5);
    EXPECT_EQ(board->columns, 5);
    // Also fatal, because sheets 0 and 6 are indexed next. Seven sheets make 6 the last index, so
    // the two checks cover both ends of the list and its order.
    ASSERT_EQ(board->sheets.size(), 7);
    EXPECT_EQ(board->sheets[0],
              "https://i.ytimg.com/sb/wKq3Hn0Ra7E/storyboard3_L2/M0.jpg?sigh=rs%24AO");
    EXPECT_EQ(board->sheets[6],
              "https://i.ytimg.com/sb/wKq3Hn0Ra7E/storyboard3_L2/M6.jpg?sigh=rs%24AO");
    EXPECT_DOUBLE_EQ(board->secondsPerTile, 5.0); // 125 s per sheet of 25 tiles

    // Makes one storyboard format with four columns and a height of half the width. The note can
    // be replaced to make a format that is no storyboard.
    auto level = [](int width, std::optional<int> rows, json::Value fragments,
                    const char* note = "storyboard") {
        json::Value format{{"format_id", "sb"},   {"format_note", note}, {"width", width},
                           {"height", width / 2}, {"columns", 4},        {"fragments", fragments}};
        // Without a value the key is left out, so the decoded format has no row count at all. That
        // is a separate case from a count of 0, which is tested too.
        if (rows)
            format["rows"] = *rows;
        return format;
    };
    // With 4 × 4 tiles this sheet gives 80 / 16 = 5 seconds per tile, a valid board. Where it
    // stands next to a broken level, a fallback to it would therefore show up as a result.
    const json::Value sheet =
        json::Value::array({{{"url", "https://i.example/sb/M0.jpg"}, {"duration", 80.0}}});
    // The duration differs from the other sheet's so that a wrong choice can be seen: in the tie
    // below, 4 columns × 2 rows would give 32 / 8 = 4 seconds per tile, not 5.
    const json::Value wide =
        json::Value::array({{{"url", "https://i.example/sb/wide.jpg"}, {"duration", 32.0}}});
    // Every entry must give no board. The text beside it is printed on failure to tell which entry
    // it was.
    const std::pair<const char*, json::Value> noBoard[] = {
        // The widest one lacks rows: no other level is tried.
        {"widest incomplete",
         json::Value::array({level(80, 4, sheet), level(160, std::nullopt, wide)})},
        {"no duration", json::Value::array({level(
                            80, 4, json::Value::array({{{"url", "https://i.example/M0.jpg"}}}))})},
        {"zero duration",
         json::Value::array({level(
             80, 4,
             json::Value::array({{{"url", "https://i.example/M0.jpg"}, {"duration", 0}}}))})},
        // A sheet without tiles cannot share its time among them.
        {"no rows", json::Value::array({level(80, 0, sheet)})},
        {"not a storyboard", json::Value::array({level(80, 4, sheet, "Premium")})},
        {"no sheets", json::Value::array({level(80, 4, json::Value::array())})},
    };
    for (const auto& [name, formats] : noBoard)
        EXPECT_EQ(Resolver::storyboard(decodeFormats(formats)), std::nullopt) << name;
    // Each count fits in 64 bits on its own, but their product, 2^32 × 2^32 = 2^64, does not. The
    // tile count has to be range-checked before it is used as a divisor; a wrapped product would
    // be 0.
    json::Value endless = level(80, 4, sheet);
    endless["rows"] = std::int64_t{1} << 32;
    endless["columns"] = std::int64_t{1} << 32;
    EXPECT_EQ(Resolver::storyboard(decodeFormats(json::Value::array({endless}))), std::nullopt)
        << "more tiles than the integer range holds";

    // Equal widths keep the earlier; formats without sheets are no candidates.
    const std::optional<Storyboard> first = Resolver::storyboard(
        decodeFormats(json::Value::array({level(200, std::nullopt, json::Value::array()),
                                          level(160, 4, sheet), level(160, 2, wide)})));
    // The 200 wide level has no sheets and no rows, so it would have led to no board had it taken
    // part. Of the two levels 160 wide, four rows identify the first and two rows the second.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rows, 4);
    EXPECT_DOUBLE_EQ(first->secondsPerTile, 5.0); // 80 s over 4 × 4
}

TEST(Translatable, PlainLanguagesAscending) {
    // The same track list serves for every language below, since only the language codes decide
    // the outcome here.
    const json::Value some =
        json::Value::array({{{"ext", "json3"}, {"url", "https://c.example/x"}}});
    json::Value reply{{"id", "wKq3Hn0Ra7E"}, {"title", "t"}};
    // A reply without automatic captions is normal input and gives an empty list, not an error.
    EXPECT_TRUE(Resolver::translatable(decodeInfo(reply)).isEmpty());
    reply["automatic_captions"] = {{"en", some}, {"de", some}, {"en-orig", some}, {"pt-BR", some}};
    // Codes with a suffix, "en-orig" and "pt-BR", drop out, and the rest come back sorted although
    // "en" was written first.
    EXPECT_EQ(Resolver::translatable(decodeInfo(reply)), QStringList({"de", "en"}));
}

TEST(OtherSite, HLSManifestWithTheHeadersTheSiteNeeds) {
    const OtherOutcome outcome = otherOf(engineReply("other_site_hls.json"));
    ASSERT_TRUE(outcome.resolved) << outcome.failure.toStdString();
    // A reference into outcome, which has to stay alive as long as r is used.
    const Resolver::Resolved& r = *outcome.resolved;

    // The last HLS rendition with a web address; the file: one is no stream.
    EXPECT_EQ(r.stream.url,
              "https://cdn.clipsite.example/48213077/master.m3u8?v=2&expires=1767225600");
    EXPECT_TRUE(r.stream.isHLS);
    EXPECT_EQ(r.stream.direct, true);
    EXPECT_EQ(r.stream.dash, std::nullopt);
    // "expires" is not the site's expiry parameter: three hours.
    EXPECT_NEAR(r.stream.expires.secondsSince(Date::now()), 10800, 60);

    // Kept exactly as given; the player's own and the smuggled line are gone;
    // the cookie travels only in memory.
    const std::map<QString, QString> kept{{"Referer", "https://clipsite.example/"},
                                          {"X-Playback-Token", "t0k3n"}};
    EXPECT_EQ(r.stream.headers, kept);
    // Private headers sit beside the stream in Resolved, not inside it. That separation is what
    // keeps them out of the encoded stream checked below.
    EXPECT_EQ(r.privateHeaders, (std::map<QString, QString>{{"Cookie", "cs_session=4f1c2e9a77"}}));
    // Stored, the stream says that it cannot be fetched without them.
    EXPECT_EQ(r.stream.needsPrivateHeaders, true);
    EXPECT_FALSE(r.stream.isSelfContained());
    // The request needs both sets again: two kept headers plus one private one make three.
    EXPECT_EQ(r.requestHeaders().size(), 3u);
    EXPECT_EQ(r.requestHeaders().at("Cookie"), "cs_session=4f1c2e9a77");
    // What the library writes holds no secret.
    const std::string stored = json::serialize(json::encode(r.stream));
    // Looks for the cookie's value as well as its header name, so a leak of either one fails. The
    // whole encoded text is printed to show where it came from.
    EXPECT_EQ(stored.find("cs_session"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("Cookie"), std::string::npos) << stored;

    EXPECT_EQ(r.meta.id, "clipsite.48213077");
    EXPECT_EQ(r.meta.title, "Launch film");
    EXPECT_EQ(r.meta.channel, "Studio Nine");
    EXPECT_DOUBLE_EQ(r.meta.duration, 95.5);
    EXPECT_EQ(r.meta.thumbnail, "https://i.clipsite.example/48213077_640.jpg");
    EXPECT_EQ(r.meta.description, "Our new workshop.");
    EXPECT_EQ(r.meta.page, "https://clipsite.example/v/48213077");
    EXPECT_EQ(r.meta.channelURL, std::nullopt);
    EXPECT_EQ(r.meta.chapters.size(), 1u);
    EXPECT_TRUE(r.meta.heatmap.empty()); // sent, but not used for other sites
    ASSERT_EQ(r.captions.size(), 1u);
    EXPECT_EQ(r.captions[0].lang, "en");
    EXPECT_EQ(r.captions[0].format, "vtt");
    EXPECT_EQ(r.storyboard, std::nullopt);
    EXPECT_TRUE(r.translatable.isEmpty());
    EXPECT_TRUE(r.portable.empty());
    EXPECT_FALSE(r.isLive);

    // Starts from the same recorded reply and changes one field, so the live flag can only come
    // from live_status.
    json::Value live = engineReply("other_site_hls.json");
    live["live_status"] = "is_live";
    EXPECT_TRUE(otherOf(live).resolved->isLive);
}

TEST(OtherSite, BestProgressiveFile) {
    const json::Value reply = engineReply("other_site_files.json");
    const OtherOutcome outcome = otherOf(reply);
    ASSERT_TRUE(outcome.resolved) << outcome.failure.toStdString();
    const Resolver::Resolved& r = *outcome.resolved;
    // The tallest playable file; taller ones are webm, HLS at no web
    // address, ftp, silent or not a web address.
    EXPECT_EQ(r.stream.url, "http://media.example.org/f/1080.mov?expire=1767225600");
    // This address has the "expire" parameter, so its own time is used and an exact comparison is
    // possible, unlike the three-hour fallback of the HLS reply.
    EXPECT_EQ(r.stream.expires, Date::fromUnixSeconds(1767225600));
    EXPECT_FALSE(r.stream.isHLS);
    EXPECT_EQ(r.stream.direct, true);
    // When filtering leaves nothing, the field is absent instead of holding an empty map.
    EXPECT_EQ(r.stream.headers, std::nullopt); // only names the player sets itself
    EXPECT_TRUE(r.privateHeaders.empty());
    EXPECT_TRUE(r.stream.isSelfContained());
    // An id that cannot be a key is its digest.
    const QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("clips/2024/launch film"),
                                                       QCryptographicHash::Sha256);
    // The id contains slashes and a space. The first 6 bytes of its SHA-256 digest, written as 12
    // hex digits, take its place after the site prefix, so the same id gives the same key each
    // time.
    EXPECT_EQ(r.meta.id, "generic." + QString::fromLatin1(digest.left(6).toHex()));
    EXPECT_TRUE(VideoKey::isWellFormed(r.meta.id));
    EXPECT_EQ(r.meta.channel, "Studio Nine");
    EXPECT_DOUBLE_EQ(r.meta.duration, 0);
}

TEST(OtherSite, ProgressiveCandidatesAndTies) {
    // Makes a format whose address ends in its id, so a case can name its winner by that id alone.
    auto file = [](const char* id, const char* ext, json::Value extra = json::Value::object()) {
        json::Value format{
            {"format_id", id}, {"ext", ext}, {"url", std::string("https://m.example/") + id}};
        // Entries in extra replace those set above. A case can thus swap the address itself, and
        // its expected winner is then the end of the new address.
        format.update(extra);
        return format;
    };
    // Each case pairs a format list with the end of the winning address. The first ones set the
    // order for files: height first, then bitrate (2500 beats 1500 at 720), then the earlier
    // entry. The extension is matched in any case, as "MOV" shows, and an "m4v" of unknown height
    // still beats a taller webm.
    const std::pair<json::Value, const char*> cases[] = {
        {json::Value::array({file("a", "mp4", {{"height", 720}, {"tbr", 1500}}),
                             file("b", "mp4", {{"height", 720}, {"tbr", 2500}})}),
         "b"},
        {json::Value::array({file("a", "mp4", {{"height", 720}, {"tbr", 1500}}),
                             file("b", "mp4", {{"height", 720}, {"tbr", 1500}})}),
         "a"},
        {json::Value::array(
             {file("a", "mp4", {{"height", 720}}), file("b", "MOV", {{"height", 1080}})}),
         "b"},
        {json::Value::array({file("a", "m4v"), file("b", "webm", {{"height", 1080}})}), "a"},
        // Unknown codecs may be playable; "none" is not.
        {json::Value::array({file("a", "mp4", {{"acodec", "none"}, {"height", 1080}}),
                             file("b", "mp4", {{"vcodec", "avc1"}})}),
         "b"},
        {json::Value::array({file("a", "mp4", {{"vcodec", "none"}, {"height", 1080}}),
                             file("b", "mp4", {{"protocol", "http"}})}),
         "b"},
        {json::Value::array({file("a", "mp4", {{"protocol", "ftp"}, {"height", 1080}}),
                             file("b", "mp4", {{"protocol", "https"}})}),
         "b"},
        // An address must really be a web address.
        {json::Value::array({file("a", "mp4", {{"height", 1080}, {"url", "httpfs://m.example/a"}}),
                             file("b", "mp4")}),
         "b"},
        // HLS before any file; among HLS formats the last, a bare media
        // playlist (no manifest) standing for itself.
        {json::Value::array(
             {file("a", "mp4", {{"height", 2160}}),
              file("b", "mp4",
                   {{"protocol", "m3u8_native"}, {"manifest_url", "https://m.example/b.m3u8"}}),
              file("c", "mp4",
                   {{"protocol", "m3u8"}, {"manifest_url", "https://m.example/c.m3u8"}}),
              file("d", "mp4", {{"protocol", "m3u8_native"}})}),
         "d"},
        {json::Value::array(
             {file("a", "mp4", {{"height", 2160}}),
              file("c", "mp4",
                   {{"protocol", "m3u8"}, {"manifest_url", "https://m.example/c.m3u8"}}),
              file("d", "mp4", {{"protocol", "m3u8_native"}, {"url", "ftp://m.example/d"}})}),
         "c.m3u8"},
        {json::Value::array({file("a", "mp4",
                                  {{"protocol", "m3u8_native"},
                                   {"manifest_url", "data:application/x-mpegurl,#EXTM3U"}}),
                             file("b", "mp4")}),
         "b"},
        // A bare media playlist has no manifest: its own address is the stream.
        {json::Value::array(
             {file("a", "mp4", {{"height", 2160}}),
              file("b", "mp4",
                   {{"protocol", "m3u8_native"}, {"url", "https://m.example/media.m3u8"}})}),
         "media.m3u8"},
    };
    for (const auto& [formats, winner] : cases) {
        const OtherOutcome outcome = otherOf(clip(formats));
        // A case that does not resolve ends the test here, since the next check dereferences the
        // result. The dumped formats identify the case.
        ASSERT_TRUE(outcome.resolved) << formats.dump() << ": " << outcome.failure.toStdString();
        EXPECT_EQ(outcome.resolved->stream.url, "https://m.example/" + QString::fromLatin1(winner))
            << formats.dump();
    }
}

TEST(OtherSite, NothingPlayable) {
    // A missing list and an empty one mean the same to the user: nothing was found. A list with
    // entries of which none can play gets the other message below.
    EXPECT_EQ(otherOf(clip(nullptr)).failure, "No videos found at that link.");
    EXPECT_EQ(otherOf(clip(json::Value::array())).failure, "No videos found at that link.");
    // Each entry fails for its own reason: the first has a web address but is webm, the second is
    // HLS but has a data: address.
    const json::Value unplayable = json::Value::array(
        {{{"format_id", "a"}, {"ext", "webm"}, {"url", "https://m.example/a.webm"}},
         {{"format_id", "b"},
          {"ext", "mp4"},
          {"protocol", "m3u8_native"},
          {"url", "data:application/x-mpegurl,#EXTM3U"}}});
    EXPECT_EQ(otherOf(clip(unplayable)).failure,
              "This video's format doesn't play on this computer.");
    // Shown as written.
    EXPECT_EQ(Resolver::friendly(
                  ResolverError::failed("This video's format doesn't play on this computer.")),
              "This video's format doesn't play on this computer.");
}

TEST(OtherSite, HeaderFiltering) {
    // Calls the filter directly on a format that has nothing but an id and headers, so no choice
    // of stream gets in the way.
    auto headersOf = [](json::Value headers) {
        const json::Value format{{"format_id", "a"}, {"http_headers", std::move(headers)}};
        return Resolver::streamHeaders(json::decode<YTFormat>(format));
    };
    // Names are matched whatever their case. All four are dropped outright, so they show up in
    // neither the kept nor the private headers.
    Resolver::StreamHeaders blockedOnly = headersOf({{"User-Agent", "x"},
                                                     {"accept", "*/*"},
                                                     {"ACCEPT-LANGUAGE", "en"},
                                                     {"Sec-Fetch-Mode", "navigate"}});
    EXPECT_EQ(blockedOnly.kept, std::nullopt);
    EXPECT_TRUE(blockedOnly.secret.empty());

    // Nine headers with three fates: two are kept, two are private, five are dropped. Besides the
    // player's own, those with a NUL, line feed or carriage return go, in name or value, because a
    // line break would start another header line. The explicit length of 3 matters: a plain
    // literal would end at the NUL and arrive as "a".
    Resolver::StreamHeaders mixed = headersOf({{"User-Agent", "x"},
                                               {"Referer", "https://a.example/"},
                                               {"Accept", "*/*"},
                                               {"authorization", "Bearer abc"},
                                               {"COOKIE", "k=v"},
                                               {"X-Null", std::string("a\0b", 3)},
                                               {"X-Line\nX-Evil", "1"},
                                               {"X-Return", "a\rb"},
                                               {"Origin", "https://a.example"}});
    EXPECT_EQ(mixed.kept, (std::map<QString, QString>{{"Origin", "https://a.example"},
                                                      {"Referer", "https://a.example/"}}));
    // Credentials are recognised in any case, but their names keep the spelling the site sent.
    EXPECT_EQ(mixed.secret,
              (std::map<QString, QString>{{"COOKIE", "k=v"}, {"authorization", "Bearer abc"}}));
    // An empty header object gives the same absent value as one whose entries were all dropped.
    EXPECT_EQ(headersOf(json::Value::object()).kept, std::nullopt);
}
