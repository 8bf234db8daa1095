// The JSON forms of the library's records: every record against its fixture,
// and the rules for required, optional, null, unknown and mistyped keys.
#include "FixtureFiles.h"
#include "Models/Bookmark.h"
#include "Models/CaptionCue.h"
#include "Models/CaptionTrack.h"
#include "Models/Chapter.h"
#include "Models/DownloadInfo.h"
#include "Models/FeedVideo.h"
#include "Models/FollowedChannel.h"
#include "Models/HeatPoint.h"
#include "Models/LibraryEntry.h"
#include "Models/OfflineRules.h"
#include "Models/Organization.h"
#include "Models/SearchResult.h"
#include "Models/Storyboard.h"
#include "Models/StreamRef.h"
#include "Models/TranscriptLine.h"
#include "Models/VideoCollection.h"
#include "Models/VideoMeta.h"
#include "Platform/Testing/QtPrinters.h"
#include "RecordPrinters.h"
#include "Streams/DASHTrack.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace orvane;
using namespace orvane::json;
using orvane::testing::fixture;

namespace {

// Checks how the library's records turn into JSON and back. A table row names a record, its sample
// file and its key lists, and hides the C++ type behind a decode-then-encode function. The
// parameterized tests take one row at a time, reorder or damage a copy of the sample, and compare
// the outcome with the original. The plain tests further down pin concrete results: decoded
// values, exact written text, equality, non-finite numbers and defaults. Both groups read the same
// samples, so an edit to a sample can break tests in either.
struct RecordKind {
    // Becomes the last part of the generated test names, so it must be unique among the rows and
    // hold nothing but letters, digits and underscores, or GoogleTest refuses it.
    std::string name;
    std::string fixture;
    // Lets a DecodeError pass through to the caller, which is how the tests see that a record was
    // refused.
    std::function<Value(const Value&)> roundTrip; // decode, then encode
    // JSON keys, not member names: CaptionTrack lists "auto" although its member is isAuto. A null
    // value counts as missing for these.
    std::vector<std::string> required;
    // When one of these is absent or null on reading, the encoder omits the key instead of writing
    // null.
    std::vector<std::string> optional; // all present in the fixture
};

// The type parameter vanishes from the signature, so instantiations for unrelated records fit the
// same std::function member and one test body can serve them all.
template <class T> Value roundTrip(const Value& v) {
    return encode(decode<T>(v));
}

// GoogleTest finds this by argument-dependent lookup and prints the record's name as the
// parameter; without it a failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const RecordKind& kind) {
    return os << kind.name;
}

// A value of some JSON type the key does not hold.
Value wrongTypeFor(const Value& v) {
    // Strings are replaced by a number and everything else by a string, so the result has a
    // different JSON type from the value it stands in for.
    if (v.is_string())
        return 7;
    // The text is a numeral, so a decoder that quietly converted numeric strings would accept it
    // for a number key and fail the test.
    return "7";
}

// A new record needs a row here to get the shared tests. Its two key lists together must match the
// top-level keys of its sample, with no key listed twice; their order is free because the
// round-trip test sorts before comparing. Nested records are covered by rows of their own.
const std::vector<RecordKind> recordKinds = {
    {"LibraryEntry",
     "library-entry.json",
     roundTrip<LibraryEntry>,
     {"id", "meta", "position", "lastWatched", "finished", "bookmarks"},
     {"stream", "download", "captions", "added", "unstarted", "finishedAt", "storyboard",
      "translatable", "live"}},
    {"VideoMeta",
     "video-meta.json",
     roundTrip<VideoMeta>,
     {"id", "title", "channel", "duration", "chapters", "heatmap"},
     {"thumbnail", "description", "language", "channelURL", "page"}},
    {"StreamRef",
     "stream-ref.json",
     roundTrip<StreamRef>,
     {"url", "expires", "isHLS"},
     {"dash", "direct", "headers"}},
    {"DASHTrack",
     "dash-track.json",
     roundTrip<DASHTrack>,
     {"id", "url", "codecs", "bitrate", "isDefault", "isAudio"},
     {"width", "height", "fps", "language", "name", "availableAt"}},
    {"Bookmark", "bookmark.json", roundTrip<Bookmark>, {"id", "time", "note"}, {}},
    {"CaptionTrack",
     "caption-track.json",
     roundTrip<CaptionTrack>,
     {"lang", "name", "auto", "url"},
     {"format"}},
    {"DownloadInfo",
     "download-info.json",
     roundTrip<DownloadInfo>,
     {"path", "quality", "bytes", "date"},
     {}},
    {"Chapter", "chapter.json", roundTrip<Chapter>, {"start_time", "end_time", "title"}, {}},
    {"HeatPoint", "heat-point.json", roundTrip<HeatPoint>, {"start_time", "end_time", "value"}, {}},
    {"Storyboard",
     "storyboard.json",
     roundTrip<Storyboard>,
     {"width", "height", "rows", "columns", "sheets", "secondsPerTile"},
     {}},
    {"CaptionCue", "caption-cue.json", roundTrip<CaptionCue>, {"start", "end", "text"}, {}},
    {"TranscriptLine",
     "transcript-line.json",
     roundTrip<TranscriptLine>,
     {"id", "start", "text"},
     {}},
    {"FeedVideo", "feed-video.json", roundTrip<FeedVideo>, {"id", "title"}, {"duration"}},
    {"FollowedChannel",
     "followed-channel.json",
     roundTrip<FollowedChannel>,
     {"id", "name", "videos", "seen"},
     {"checked"}},
    {"VideoCollection",
     "video-collection.json",
     roundTrip<VideoCollection>,
     {"id", "name", "videos", "downloadAll"},
     {}},
    {"OfflineRules",
     "offline-rules.json",
     roundTrip<OfflineRules>,
     {"upNextCount", "removeFinished", "limitGB", "quality"},
     {}},
    {"Organization",
     "organization.json",
     roundTrip<Organization>,
     {"collections", "upNext", "rules", "requested", "declined"},
     {"channels"}},
};

// Carries no state of its own; GetParam() hands the test body its table row.
class RecordJson : public ::testing::TestWithParam<RecordKind> {};

// Takes the value by copy, so the caller's sample stays whole and can be damaged again for the
// next key. Erasing a key that is not there changes nothing.
Value without(Value v, const std::string& key) {
    v.erase(key);
    return v;
}

} // namespace

// Guards the sample, the table and the record against drifting apart. A key the record does not
// write fails the first comparison, and a key the table does not list fails the last one.
TEST_P(RecordJson, FixtureRoundTripsInFieldOrder) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    // ordered_json compares keys in order: the record writes the fixture's
    // keys, in the fixture's order, and nothing else.
    const Value written = kind.roundTrip(original);
    // The dump is attached because the difference may be nothing but key order.
    EXPECT_EQ(written, original) << written.dump();
    // The written text reads back to the same record.
    EXPECT_EQ(kind.roundTrip(parse(serialize(written))), original);

    std::vector<std::string> keys;
    for (auto it = original.begin(); it != original.end(); ++it)
        keys.push_back(it.key());
    std::vector<std::string> expected = kind.required;
    // Joins the two lists into the full set of keys, which is then compared as sorted vectors, so
    // a duplicate or a key sitting in both lists fails as well.
    expected.insert(expected.end(), kind.optional.begin(), kind.optional.end());
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << "the fixture shows every field";
}

TEST_P(RecordJson, ReadsKeysInAnyOrder) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    // The ordered object keeps insertion order, so filling it from the back gives the same keys
    // reversed. The values are copied as they are, so nested objects keep their own order.
    Value reversed = Value::object();
    for (auto it = original.rbegin(); it != original.rend(); ++it)
        reversed[it.key()] = it.value();
    // Equality here includes key order, so this also shows that the written order comes from the
    // record and not from the input.
    EXPECT_EQ(kind.roundTrip(reversed), original);
}

// Absent and null must give the same error, with the same path and problem text, so callers need
// not tell the two apart.
TEST_P(RecordJson, MissingOrNullRequiredKeyFails) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    for (const std::string& key : kind.required) {
        Value nulled = original;
        nulled[key] = nullptr;
        // Two broken inputs per key: one without the key, and one where the key keeps its place
        // but holds null.
        for (const Value& broken : {without(original, key), nulled}) {
            try {
                // The result is dropped because a throw is what counts here. An exception of
                // another type is not caught below and fails the test too.
                kind.roundTrip(broken);
                // Records the failure without leaving the test, so the remaining keys are still
                // tried and one run can report several of them.
                ADD_FAILURE() << key << " was not required: " << broken.dump();
            } catch (const DecodeError& e) {
                // The path starts at the root, "$", so a missing "title" is reported as "$.title".
                EXPECT_EQ(e.path(), "$." + key);
                EXPECT_EQ(e.problem(), "missing required key");
            }
        }
    }
}

// An optional key that was never there must not appear on writing, and an explicit null is
// normalised to absence.
TEST_P(RecordJson, AbsentOrNullOptionalKeyIsNoneAndLeftOut) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    for (const std::string& key : kind.optional) {
        Value nulled = original;
        nulled[key] = nullptr;
        const Value expected = without(original, key);
        // The reduced sample is both input and expected output: it must come back unchanged, with
        // no null or default filled in.
        EXPECT_EQ(kind.roundTrip(expected), expected) << key;
        EXPECT_EQ(kind.roundTrip(nulled), expected) << key;
    }
}

// Walks the keys of the sample itself, so optional keys are included: a wrong type there is an
// error and is not treated as none.
TEST_P(RecordJson, MistypedValueFailsTheRecord) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    for (auto it = original.begin(); it != original.end(); ++it) {
        Value broken = original;
        broken[it.key()] = wrongTypeFor(it.value());
        EXPECT_THROW(kind.roundTrip(broken), DecodeError) << it.key();
    }
}

// An unknown key does not stop the record from loading, but it is not carried along, so reading
// and writing back loses it.
TEST_P(RecordJson, UnknownKeysAreDroppedOnWrite) {
    const RecordKind& kind = GetParam();
    const Value original = fixture(kind.fixture);
    Value extended = original;
    extended["writtenByALaterVersion"] = Value::object({{"x", 1}});
    EXPECT_EQ(kind.roundTrip(extended), original);
}

// The lambda names the instances after their row, giving names such as
// Records/RecordJson.ReadsKeysInAnyOrder/Bookmark in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Records, RecordJson, ::testing::ValuesIn(recordKinds),
                         [](const auto& info) { return info.param.name; });

// --- What the fixtures decode to -------------------------------------------

TEST(LibraryEntryJson, FixtureDecodesToItsValues) {
    // The round-trip tests would miss a decoder and encoder that misread a field in matching ways,
    // so the decoded members are compared with known values here.
    const LibraryEntry e = decode<LibraryEntry>(fixture("library-entry.json"));
    EXPECT_EQ(e.id, "aBcDeFgHiJ0");
    EXPECT_EQ(e.lastWatched.toQDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    // The fraction .125 is an eighth and exact in binary, so comparing doubles with == is sound
    // and shows that parts of a second survive.
    EXPECT_EQ(e.finishedAt->secondsSinceReferenceDate(), 725846400.125);
    // An ASSERT rather than an EXPECT, because the next check indexes the list and must not run
    // when it is empty.
    ASSERT_EQ(e.bookmarks.size(), 1u);
    EXPECT_EQ(e.bookmarks[0].id,
              QUuid::fromString(QStringLiteral("6f9619ff-8b86-4d11-b42d-00c04fc964ff")));
    // Both optionals must be set before the lines below dereference them.
    ASSERT_TRUE(e.stream && e.stream->dash);
    ASSERT_EQ(e.stream->dash->size(), 2u);
    EXPECT_TRUE((*e.stream->dash)[1].isAudio);
    EXPECT_EQ((*e.stream->dash)[1].availableAt->secondsSinceReferenceDate(), 725759990.25);
    EXPECT_EQ(e.download->quality, DownloadQuality::compatible);
    // The id is computed from the flag and the language, so this one value checks both members of
    // the second track.
    EXPECT_EQ(e.captions->at(1).id(), "auto-de");
    EXPECT_EQ(e.storyboard->sheets.size(), 1);
    EXPECT_EQ(e.translatable, QStringList({"de", "es", "fr"}));
    // The member is optional, and an empty optional does not equal false, so this also proves that
    // the key was read.
    EXPECT_EQ(e.live, false);
    EXPECT_EQ(e.unstarted, true);
}

// Pins the text byte for byte: no spaces, keys in record order, the id in upper case although it
// was given in lower case, and inner quotes escaped.
TEST(LibraryEntryJson, WritesCompactTextWithDatesAsNumbers) {
    Bookmark b{.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-4d11-b42d-00c04fc964ff")),
               .time = 412.75,
               .note = QStringLiteral("Glue-up \"starts\"")};
    EXPECT_EQ(
        serialize(encode(b)),
        R"({"id":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","time":412.75,"note":"Glue-up \"starts\""})");
    FollowedChannel c{.id = "UC1",
                      .name = "N",
                      .videos = {},
                      .seen = {},
                      .checked = Date::fromReferenceSeconds(0)};
    // A date at the reference point is a value and not none, so it is written, as 0.0. Empty lists
    // are written as [] because their keys are required.
    EXPECT_EQ(serialize(encode(c)),
              R"({"id":"UC1","name":"N","videos":[],"seen":[],"checked":0.0})");
}

// JSON allows a slash to be escaped. The raw string literal passes the backslashes on to the
// parser, which must remove them. The whole-number duration of 1 is also accepted for a
// floating-point member.
TEST(LibraryEntryJson, AcceptsEscapedSlashes) {
    const auto meta = decode<VideoMeta>(std::string_view(
        R"({"id":"web.x","title":"t","channel":"c","duration":1,"chapters":[],"heatmap":[],)"
        R"("page":"https:\/\/clips.example.net\/v\/1"})"));
    EXPECT_EQ(meta.page, QString("https://clips.example.net/v/1"));
}

TEST(LibraryEntryJson, UuidsReadInAnyCaseAndWriteUpperCase) {
    Value v = fixture("bookmark.json");
    // Swaps in the lower-case spelling of the sample's id; the two records compare equal because
    // the id is held as a UUID and not as text.
    v["id"] = "6f9619ff-8b86-4d11-b42d-00c04fc964ff";
    const Bookmark lower = decode<Bookmark>(v);
    EXPECT_EQ(lower, decode<Bookmark>(fixture("bookmark.json")));
    EXPECT_EQ(encode(lower)["id"], "6F9619FF-8B86-4D11-B42D-00C04FC964FF");

    // The same upper-case rule, checked on a second record type with an id of its own.
    Value c = fixture("video-collection.json");
    c["id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    EXPECT_EQ(encode(decode<VideoCollection>(c))["id"], "3F2504E0-4F89-41D3-9A0C-0305E82C3301");

    // QUuid itself would parse the form in braces, so the decoder has to be stricter than Qt for
    // that one to fail.
    for (const char* bad : {"not-a-uuid", "{6F9619FF-8B86-4D11-B42D-00C04FC964FF}", ""}) {
        v["id"] = bad;
        EXPECT_THROW(decode<Bookmark>(v), DecodeError) << bad;
    }
}

// Matching is case-sensitive, so "best" loads and "Best" fails the record. The decoder and
// downloadQuality() must agree on each spelling.
TEST(LibraryEntryJson, QualityIsMatchedExactly) {
    Value v = fixture("download-info.json");
    for (const auto& [raw, decodes] : std::vector<std::pair<const char*, bool>>{
             {"best", true}, {"compatible", true}, {"Best", false}, {"BEST", false}, {"", false}}) {
        v["quality"] = raw;
        if (decodes)
            EXPECT_EQ(rawValue(decode<DownloadInfo>(v).quality), QString(raw));
        else
            EXPECT_THROW(decode<DownloadInfo>(v), DecodeError) << raw;
        // The direct lookup reports an unknown name as an empty optional, where the decoder
        // throws.
        EXPECT_EQ(downloadQuality(QString(raw)).has_value(), decodes) << raw;
    }
    EXPECT_EQ(allDownloadQualities.size(), 2u);
    // The order of the list is fixed as well as its contents: compatible comes first.
    EXPECT_EQ(allDownloadQualities[0], DownloadQuality::compatible);
    EXPECT_EQ(allDownloadQualities[1], DownloadQuality::best);
}

// --- Equality -----------------------------------------------------------------

TEST(RecordEquality, OptionalFlagsHaveThreeValues) {
    const LibraryEntry base = decode<LibraryEntry>(fixture("library-entry.json"));
    // Three copies that differ in a single flag, so an inequality below can come from nothing
    // else.
    LibraryEntry withFalse = base, withNone = base, withTrue = base;
    withFalse.live = false;
    withNone.live.reset();
    withTrue.live = true;
    EXPECT_NE(withFalse, withNone);
    EXPECT_NE(withFalse, withTrue);
    EXPECT_NE(withNone, withTrue);
    EXPECT_EQ(encode(withFalse)["live"], false) << "false is kept through a write";
    EXPECT_FALSE(encode(withNone).contains("live"));

    // The same distinction for a map: present but empty is not the same as absent, in memory or in
    // the file.
    StreamRef empty = decode<StreamRef>(fixture("stream-ref.json"));
    StreamRef none = empty;
    empty.headers = std::map<QString, QString>{};
    none.headers.reset();
    EXPECT_NE(empty, none);
    EXPECT_EQ(encode(empty)["headers"], Value::object());
    Value v = fixture("stream-ref.json");
    v["headers"] = Value::object();
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(decode<StreamRef>(v).headers, (std::map<QString, QString>{}));
}

TEST(RecordEquality, ComparesEveryFieldAndZeroSignsAlike) {
    const LibraryEntry base = decode<LibraryEntry>(fixture("library-entry.json"));
    LibraryEntry other = base;
    EXPECT_EQ(base, other);
    other.meta.heatmap[0].value = 0.5;
    EXPECT_NE(base, other) << "nested records take part";
    // Starts again from the base so that the next change is judged alone.
    other = base;
    (*other.stream->dash)[0].fps = 29.97;
    EXPECT_NE(base, other);
    other = base;
    other.position = 0.0;
    LibraryEntry negativeZero = base;
    // Zero and negative zero differ in their bits but are equal as doubles, so a bytewise
    // comparison of records would fail here.
    negativeZero.position = -0.0;
    EXPECT_EQ(other, negativeZero);
}

// --- Non-finite numbers never reach a file ------------------------------------

TEST(RecordJson, NonFiniteNumbersAreWrittenAsZeroOrLeftOut) {
    // JSON has no spelling for NaN or infinity, and the library's dump writes them as null. A null
    // in a required key would fail decoding, so the encoder has to act first: required numbers
    // become 0 and optional ones are left out.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        LibraryEntry e = decode<LibraryEntry>(fixture("library-entry.json"));
        e.position = bad;
        e.meta.duration = bad;
        e.bookmarks[0].time = bad;
        e.lastWatched = Date::fromReferenceSeconds(bad);
        e.added = Date::fromReferenceSeconds(bad);
        (*e.stream->dash)[0].fps = bad;
        // The storyboard is optional but this key inside it is required, so it falls back to 0 and
        // the storyboard stays.
        e.storyboard->secondsPerTile = bad;
        const std::string text = serialize(encode(std::vector<LibraryEntry>{e}));
        // The file stays loadable: one bad value must not empty the library.
        const auto back = decode<std::vector<LibraryEntry>>(std::string_view(text));
        // Stops here if the list is not intact, since the checks below index its first entry.
        ASSERT_EQ(back.size(), 1u) << text;
        EXPECT_EQ(back[0].position, 0);
        EXPECT_EQ(back[0].meta.duration, 0);
        EXPECT_EQ(back[0].bookmarks[0].time, 0);
        // A required date falls back to the reference point, while the optional one below
        // disappears.
        EXPECT_EQ(back[0].lastWatched, Date::fromReferenceSeconds(0));
        EXPECT_FALSE(back[0].added.has_value());
        EXPECT_FALSE((*back[0].stream->dash)[0].fps.has_value());
        EXPECT_EQ(back[0].storyboard->secondsPerTile, 0);
    }
}

// Decoding a list is all or nothing: the valid first entry is not returned when the second is bad.
TEST(RecordJson, OneMalformedEntryFailsTheWholeList) {
    Value list = Value::array({fixture("library-entry.json"), fixture("library-entry.json")});
    list[1]["meta"].erase("heatmap");
    try {
        decode<std::vector<LibraryEntry>>(list);
        FAIL();
    } catch (const DecodeError& e) {
        // Indexes count from zero, so [1] is the second entry, and the path continues into the
        // nested record down to the missing key.
        EXPECT_EQ(e.path(), "$[1].meta.heatmap");
    }
}

// --- Computed values and construction ---------------------------------------

TEST(LibraryRecords, VideoMetaKnowsMainSiteIds) {
    // An id passes when it has exactly 11 characters from ASCII letters, digits, "-" and "_".
    // Several rejected ids have the right length and fail on one character: a dot, an equals sign,
    // a space or an accented letter.
    const std::vector<std::pair<QString, bool>> cases = {
        {"aBcDeFgHiJ0", true},   {"a_c-e_g-i_k", true},  {"aBcDeFgHiJ", false},
        {"aBcDeFgHiJ01", false}, {"web.abcdefg", false}, {"aBcDeFgHi=0", false},
        {"aBcDeFgHi J", false},  {"aBcDeFgHiJé", false}, {"", false}};
    for (const auto& [id, expected] : cases) {
        VideoMeta m;
        m.id = id;
        EXPECT_EQ(m.isYouTube(), expected) << id.toStdString();
    }
}

// The prefix keeps an automatic track apart from a written one in the same language.
TEST(LibraryRecords, CaptionTrackIdentity) {
    CaptionTrack t{.lang = "en", .name = "English", .isAuto = true, .url = "u", .format = {}};
    EXPECT_EQ(t.id(), "auto-en");
    t.isAuto = false;
    EXPECT_EQ(t.id(), "en");
}

TEST(LibraryRecords, NewEntryAndBookmarkDefaults) {
    const VideoMeta meta = decode<VideoMeta>(fixture("video-meta.json"));
    // The time is passed in and not read from the clock, so the exact text can be compared.
    const Date now = Date::fromReferenceSeconds(725760000);
    const LibraryEntry e = LibraryEntry::create("aBcDeFgHiJ0", meta, now);
    // Comparing the full text also proves that no optional key is set on a new entry.
    EXPECT_EQ(serialize(encode(e)),
              R"({"id":"aBcDeFgHiJ0","meta":)" + serialize(encode(meta)) +
                  R"(,"position":0.0,"lastWatched":725760000.0,"finished":false,"bookmarks":[]})");

    // Identical arguments must still give different ids, since the id is random and not derived
    // from the content.
    const Bookmark a = Bookmark::create(12.5, "note");
    const Bookmark b = Bookmark::create(12.5, "note");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.version(), QUuid::Random);
    EXPECT_EQ(a.time, 12.5);
}

TEST(SearchRecords, MetaOfARow) {
    SearchResult row{.id = "web.abc",
                     .title = "T",
                     .channel = "C",
                     .duration = std::nullopt,
                     .published = Date::fromReferenceSeconds(5),
                     .channelURL = "https://clips.example.net/c/1",
                     .isLive = true,
                     .page = "https://clips.example.net/v/abc",
                     .thumbnail = "https://clips.example.net/t/abc.jpg",
                     .unconfirmed = true,
                     .maybe = true};
    const VideoMeta m = row.meta();
    // An unknown duration becomes 0, because that member is not optional in VideoMeta. The
    // publication date, live state and two flags have no place there and are dropped.
    EXPECT_EQ(m, (VideoMeta{.id = "web.abc",
                            .title = "T",
                            .channel = "C",
                            .duration = 0,
                            .thumbnail = row.thumbnail,
                            .description = std::nullopt,
                            .language = std::nullopt,
                            .chapters = {},
                            .heatmap = {},
                            .channelURL = row.channelURL,
                            .page = row.page}));
    row.duration = 61.5;
    EXPECT_EQ(row.meta().duration, 61.5);

    // The two flags take part in equality; the row is copied again between the checks so that one
    // flag differs at a time.
    SearchResult other = row;
    other.maybe = false;
    EXPECT_NE(row, other);
    other = row;
    other.unconfirmed = false;
    EXPECT_NE(row, other);
}

TEST(ChannelRecords, FeedVideoKeepsAZeroDurationAndDropsNone) {
    Value v = fixture("feed-video.json");
    // Zero and absent stay distinct here, unlike in SearchResult::meta(), which turns a missing
    // duration into 0.
    EXPECT_EQ(roundTrip<FeedVideo>(v)["duration"], 0);
    v.erase("duration");
    EXPECT_FALSE(roundTrip<FeedVideo>(v).contains("duration"));
}

// --- Organisation -------------------------------------------------------------

TEST(OrganizationJson, FreshRecord) {
    // Pins the defaults a user starts with. The channels key is absent because it is optional and
    // unset; once set to an empty list, it is written as [].
    const Organization fresh;
    EXPECT_EQ(serialize(encode(fresh)),
              R"({"collections":[],"upNext":[],"rules":{"upNextCount":0,"removeFinished":false,)"
              R"("limitGB":20.0,"quality":"compatible"},"requested":[],"declined":[]})");
    Organization withChannels;
    withChannels.channels.emplace();
    EXPECT_EQ(encode(withChannels)["channels"], Value::array());
}

TEST(OrganizationJson, PartsFailTheWholeRecord) {
    Value v = fixture("organization.json");
    v.erase("channels");
    EXPECT_FALSE(decode<Organization>(v).channels.has_value());

    // A fault in a nested record is not repaired with defaults, even when it sits inside an
    // optional list. The indexes used below need a sample with at least two collections and one
    // channel.
    Value noQuality = fixture("organization.json");
    noQuality["rules"].erase("quality");
    EXPECT_THROW(decode<Organization>(noQuality), DecodeError);

    Value badCollection = fixture("organization.json");
    badCollection["collections"][1].erase("downloadAll");
    EXPECT_THROW(decode<Organization>(badCollection), DecodeError);

    Value badChannel = fixture("organization.json");
    badChannel["channels"][0].erase("seen");
    EXPECT_THROW(decode<Organization>(badChannel), DecodeError);
}

TEST(OrganizationJson, WatchLater) {
    EXPECT_EQ(uuidText(VideoCollection::watchLaterID()), "00000000-0000-0000-0000-000000000001");
    // Compares addresses: repeated calls must return the same object, not equal copies.
    EXPECT_EQ(&VideoCollection::watchLaterID(), &VideoCollection::watchLaterID());
    const VideoCollection w = VideoCollection::watchLater();
    EXPECT_EQ(w.name, "Watch Later");
    EXPECT_TRUE(w.videos.isEmpty());
    EXPECT_FALSE(w.downloadAll);
    // Ties the constant to stored data: the first collection in the sample must carry this fixed
    // id.
    EXPECT_EQ(decode<Organization>(fixture("organization.json")).collections[0].id,
              VideoCollection::watchLaterID());
}
