// The records' file form: golden files of every record read back equal and
// are written again byte for byte; the decode rules (required keys, types,
// enumerations, UUIDs, dates, plain names) fail the whole record.
#include "OrvaneSync/SyncDevice.h"
#include "OrvaneSync/SyncIO.h"
#include "OrvaneSync/SyncLibrary.h"
#include "OrvaneSync/SyncPositions.h"
#include "OrvaneSync/SyncRequest.h"
#include "OrvaneSync/SyncStatus.h"
#include "OrvaneSync/SyncVideo.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace orvane::sync {
namespace {

using namespace std::chrono;

// Midnight UTC of the date plus the time parts, so at(2026, 3, 1, 10, 20, 30, 456) is written as
// "2026-03-01T10:20:30.456Z". The parts are not checked, so callers pass real dates.
SyncTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return SyncTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

// For literals known to be UUIDs only: the result is dereferenced without a check, and a text that
// does not parse would be undefined behaviour.
Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

// Turns a decode failure into none, so that tests can compare outcomes. Only DecodeError is
// caught; another kind of exception goes through and fails the test.
template <class T> std::optional<T> decoded(const std::string& text) {
    try {
        return json::decode<T>(std::string_view(text));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// Checks both directions against one text: the record must encode to exactly these bytes, and
// these bytes must decode to an equal record. The golden texts thereby fix the format: keys sorted
// by name, two blanks of indent, slashes escaped and no line end after the last brace.
template <class T> void expectGolden(const T& record, const std::string& golden) {
    EXPECT_EQ(SyncIO::encode(json::encode(record)), golden);
    const std::optional<T> read = decoded<T>(golden);
    // Leaves only this helper when it fails, which is enough to keep the next line from using an
    // empty optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, record);
}

// The base that the video tests copy and change. Its byte count does not fit into 32 bits, so a
// narrower integer on the way would show, and its title and second chapter hold a slash to
// exercise the escaping.
const SyncVideo video{
    .id = "dQw4w9WgXcQ",
    .title = "Title a/b",
    .channel = "Channel",
    .duration = 3600,
    .chapters = {{.start = 0, .title = "Intro"}, {.start = 96.5, .title = "Pro/Con"}},
    .file = "Title a b [dQw4w9WgXcQ].mp4",
    .bytes = 12345678901,
    .codec = "avc1.64001f",
    .height = 1080,
    .added = at(2026, 3, 1, 10, 20, 30, 456),
    .reason = "In Up Next",
    .page = std::nullopt,
};

// With height and page both none, neither key may appear. The whole numbers 0 and 3600 are doubles
// in the record but are written without a fraction, while 96.5 keeps its own.
TEST(SyncRecordGoldenTest, VideoWithoutPageOrHeight) {
    SyncVideo record = video;
    record.height.reset();
    EXPECT_TRUE(record.isYouTube());
    expectGolden(record, R"({
  "added": "2026-03-01T10:20:30.456Z",
  "bytes": 12345678901,
  "channel": "Channel",
  "chapters": [
    {
      "start": 0,
      "title": "Intro"
    },
    {
      "start": 96.5,
      "title": "Pro\/Con"
    }
  ],
  "codec": "avc1.64001f",
  "duration": 3600,
  "file": "Title a b [dQw4w9WgXcQ].mp4",
  "id": "dQw4w9WgXcQ",
  "reason": "In Up Next",
  "title": "Title a\/b"
})");
}

// The page is what marks a video from another site, whatever its id looks like. The chapters are
// required, so an empty list is written as [] and not left out.
TEST(SyncRecordGoldenTest, VideoFromAnotherSite) {
    SyncVideo record = video;
    record.id = "vimeo.76979871";
    record.file = "Clip [vimeo.76979871].mp4";
    record.chapters.clear();
    record.duration = 62.25;
    record.page = "https://vimeo.com/76979871";
    EXPECT_FALSE(record.isYouTube());
    expectGolden(record, R"({
  "added": "2026-03-01T10:20:30.456Z",
  "bytes": 12345678901,
  "channel": "Channel",
  "chapters": [],
  "codec": "avc1.64001f",
  "duration": 62.25,
  "file": "Clip [vimeo.76979871].mp4",
  "height": 1080,
  "id": "vimeo.76979871",
  "page": "https:\/\/vimeo.com\/76979871",
  "reason": "In Up Next",
  "title": "Title a\/b"
})");
}

// Covers the earliest instant with no items, then two items given in the order z, a that come out
// sorted by key. Milliseconds are padded to three digits, so 6 becomes ".006", and 12.3 is written
// in its short form, not with the digits of its binary value.
TEST(SyncRecordGoldenTest, Positions) {
    expectGolden(
        SyncPositions{
            .device = "mac-1a2b3c4d", .name = "Studio", .updated = distantPast, .items = {}},
        R"({
  "device": "mac-1a2b3c4d",
  "items": {},
  "name": "Studio",
  "updated": "0001-01-01T00:00:00.000Z"
})");
    expectGolden(
        SyncPositions{
            .device = "iphone-7",
            .name = "Anna's iPhone",
            .updated = at(2026, 12, 31, 23, 59, 59, 999),
            .items =
                {{"zzzzzzzzzzz",
                  {.position = 12.3, .finished = false, .at = at(2026, 12, 31, 23, 59, 59, 999)}},
                 {"aaaaaaaaaaa",
                  {.position = 600, .finished = true, .at = at(2026, 1, 2, 3, 4, 5, 6)}}}},
        R"({
  "device": "iphone-7",
  "items": {
    "aaaaaaaaaaa": {
      "at": "2026-01-02T03:04:05.006Z",
      "finished": true,
      "position": 600
    },
    "zzzzzzzzzzz": {
      "at": "2026-12-31T23:59:59.999Z",
      "finished": false,
      "position": 12.3
    }
  },
  "name": "Anna's iPhone",
  "updated": "2026-12-31T23:59:59.999Z"
})");
}

// The same device is written twice, first without freeBytes and then with it.
TEST(SyncRecordGoldenTest, Devices) {
    const SyncDevice mac{.id = "mac-1a2b3c4d",
                         .name = "Studio",
                         .kind = SyncDevice::Kind::mac,
                         .seen = at(2026, 5, 6, 7, 8, 9, 10),
                         .downloaded = {},
                         .freeBytes = std::nullopt};
    expectGolden(mac, R"({
  "downloaded": [],
  "id": "mac-1a2b3c4d",
  "kind": "mac",
  "name": "Studio",
  "seen": "2026-05-06T07:08:09.010Z"
})");
    // A free space of 0 is a value and has to be written; only none leaves the key out. A test for
    // truth instead of presence would lose the full device.
    SyncDevice pad = mac;
    pad.id = "ipad-1";
    pad.kind = SyncDevice::Kind::ipad;
    pad.downloaded = {"aaaaaaaaaaa", "bbbbbbbbbbb"};
    pad.freeBytes = 0;
    expectGolden(pad, R"({
  "downloaded": [
    "aaaaaaaaaaa",
    "bbbbbbbbbbb"
  ],
  "freeBytes": 0,
  "id": "ipad-1",
  "kind": "ipad",
  "name": "Studio",
  "seen": "2026-05-06T07:08:09.010Z"
})");
    // Equal in all but freeBytes, here none instead of 0, so the comparison must keep those two
    // apart as well.
    EXPECT_NE(pad, (SyncDevice{pad.id, pad.name, pad.kind, pad.seen, pad.downloaded, {}}));
}

// Keys are sorted, but lists keep their order: bbbbbbbbbbb stays ahead of aaaaaaaaaaa in upNext,
// because there the order is the content. The rules not set here show their defaults, such as an
// upNextCount of 3.
TEST(SyncRecordGoldenTest, Library) {
    SyncRules rules;
    rules.collections = {"00000000-0000-0000-0000-000000000001"};
    rules.limitGB = 2.5;
    expectGolden(SyncLibrary{.upNext = {"bbbbbbbbbbb", "aaaaaaaaaaa"},
                             .collections = {{.id = "00000000-0000-0000-0000-000000000001",
                                              .name = "Watch Later",
                                              .videos = {"aaaaaaaaaaa"}},
                                             {.id = "5C2B6F0E-1D3A-4E6B-9F7C-2A1B0C9D8E7F",
                                              .name = "Cooking/Baking",
                                              .videos = {}}},
                             .rules = rules,
                             .mac = "Studio",
                             .updated = at(2026, 2, 3, 4, 5, 6, 0)},
                 R"({
  "collections": [
    {
      "id": "00000000-0000-0000-0000-000000000001",
      "name": "Watch Later",
      "videos": [
        "aaaaaaaaaaa"
      ]
    },
    {
      "id": "5C2B6F0E-1D3A-4E6B-9F7C-2A1B0C9D8E7F",
      "name": "Cooking\/Baking",
      "videos": []
    }
  ],
  "mac": "Studio",
  "rules": {
    "acceptLinks": true,
    "collections": [
      "00000000-0000-0000-0000-000000000001"
    ],
    "limitGB": 2.5,
    "removeFinished": true,
    "upNextCount": 3
  },
  "upNext": [
    "bbbbbbbbbbb",
    "aaaaaaaaaaa"
  ],
  "updated": "2026-02-03T04:05:06.000Z"
})");
}

// Two kinds of request go through one record type, and the fields that a kind does not use are
// none and have no key. upNext is no optional, so it is written even when false.
TEST(SyncRecordGoldenTest, Requests) {
    const SyncRequest add{.id = uuid("9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D"),
                          .kind = SyncRequest::Kind::add,
                          .url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
                          .collection = "00000000-0000-0000-0000-000000000001",
                          .upNext = true,
                          .video = std::nullopt,
                          .rules = std::nullopt,
                          .device = "iphone-7",
                          .deviceName = "Anna's iPhone",
                          .created = at(2026, 4, 5, 6, 7, 8, 90)};
    expectGolden(add, R"({
  "collection": "00000000-0000-0000-0000-000000000001",
  "created": "2026-04-05T06:07:08.090Z",
  "device": "iphone-7",
  "deviceName": "Anna's iPhone",
  "id": "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D",
  "kind": "add",
  "upNext": true,
  "url": "https:\/\/www.youtube.com\/watch?v=dQw4w9WgXcQ"
})");
    // Sets a count of 0 and a false, both of which must be written out. The other three rules keep
    // their defaults, so the golden text below depends on them too.
    SyncRules rules;
    rules.upNextCount = 0;
    rules.acceptLinks = false;
    const SyncRequest change{.id = add.id,
                             .kind = SyncRequest::Kind::rules,
                             .url = std::nullopt,
                             .collection = std::nullopt,
                             .upNext = false,
                             .video = std::nullopt,
                             .rules = rules,
                             .device = "iphone-7",
                             .deviceName = "Anna's iPhone",
                             .created = add.created};
    expectGolden(change, R"({
  "created": "2026-04-05T06:07:08.090Z",
  "device": "iphone-7",
  "deviceName": "Anna's iPhone",
  "id": "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D",
  "kind": "rules",
  "rules": {
    "acceptLinks": false,
    "collections": [],
    "limitGB": 15,
    "removeFinished": true,
    "upNextCount": 0
  },
  "upNext": false
})");
}

// A fraction of 0.4 has no exact binary form, and must still be written as 0.4 and read back
// equal.
TEST(SyncRecordGoldenTest, Statuses) {
    const SyncStatus copying{.id = uuid("9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D"),
                             .state = SyncStatus::State::downloading,
                             .title = "3 videos",
                             .fraction = 0.4,
                             .videos = {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"},
                             .message = std::nullopt,
                             .updated = at(2026, 4, 5, 6, 8, 0, 0)};
    expectGolden(copying, R"({
  "fraction": 0.4,
  "id": "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D",
  "state": "downloading",
  "title": "3 videos",
  "updated": "2026-04-05T06:08:00.000Z",
  "videos": [
    "aaaaaaaaaaa",
    "bbbbbbbbbbb",
    "ccccccccccc"
  ]
})");
    // A ready answer to a send carries no title, fraction or message, and
    // never a null.
    const SyncStatus ready{.id = copying.id,
                           .state = SyncStatus::State::ready,
                           .title = std::nullopt,
                           .fraction = std::nullopt,
                           .videos = {"aaaaaaaaaaa"},
                           .message = std::nullopt,
                           .updated = copying.updated};
    expectGolden(ready, R"({
  "id": "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D",
  "state": "ready",
  "updated": "2026-04-05T06:08:00.000Z",
  "videos": [
    "aaaaaaaaaaa"
  ]
})");
}

// The Library and Requests texts above lean on these defaults as well, for instance on the limit
// of 15, so a changed default has to be changed in all of them.
TEST(SyncRecordGoldenTest, DefaultRulesAreTheDocumentedOnes) {
    SyncRules expected;
    expected.upNextCount = 3;
    expected.collections = {};
    expected.removeFinished = true;
    expected.limitGB = 15;
    expected.acceptLinks = true;
    EXPECT_EQ(SyncRules(), expected);
}

// JSON has no form for NaN or the infinities, so encoding must throw. The bad number is placed
// once in a nested chapter and once in an optional field, since a check on plain top-level numbers
// alone would miss both.
TEST(SyncRecordEncodeTest, NonFiniteNumbersAreRefusedAnywhere) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        SyncVideo record = video;
        record.chapters[1].start = bad;
        EXPECT_THROW(SyncIO::encode(json::encode(record)), EncodeError);
        SyncStatus status{.id = Uuid::random(),
                          .state = SyncStatus::State::sending,
                          .title = std::nullopt,
                          .fraction = bad,
                          .videos = {},
                          .message = std::nullopt,
                          .updated = distantPast};
        EXPECT_THROW(SyncIO::encode(json::encode(status)), EncodeError);
    }
}

// One change to a valid record's JSON and whether the record still reads.
struct Mutation {
    const char* name;
    const char* pointer;              // JSON pointer of the member changed
    // Holds JSON text, so a string value carries its own quotes, and "null" sets the member to
    // null, which is not the same as removing it.
    std::optional<const char*> value; // the new JSON text; none removes the member
    bool readable;
};

// Applies the changes one at a time and checks for each whether the record still decodes. The
// optional callback looks at the records that do, to check what the change made of them.
template <class T>
void checkMutations(const std::string& valid, std::initializer_list<Mutation> mutations,
                    const std::function<void(const T&)>& inspect = {}) {
    // The unchanged text has to decode first; otherwise the refusals below could come from a fault
    // in the text itself and would prove nothing.
    ASSERT_TRUE(decoded<T>(valid).has_value());
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        // Parsed afresh for each change, so that one change does not carry over into the next.
        nlohmann::json document = nlohmann::json::parse(valid);
        const nlohmann::json::json_pointer pointer(m.pointer);
        // Assigning through the pointer also adds a member that is not there yet, which is how
        // "/extra" puts an unknown key into the record. Removal needs the parent: for
        // "/chapters/0/title" that is "/chapters/0", from which "title" is erased.
        if (m.value)
            document[pointer] = nlohmann::json::parse(*m.value);
        else
            document[pointer.parent_pointer()].erase(pointer.back());
        const std::optional<T> read = decoded<T>(document.dump());
        // The changed document is printed on failure, as the name of the case does not show the
        // full text that was decoded.
        EXPECT_EQ(read.has_value(), m.readable) << document.dump();
        if (read && inspect)
            inspect(*read);
    }
}

// Holds the required keys only, so the cases below can add height and page. Key order and spacing
// differ from the written form, which a reader must not mind.
const char* const validVideo = R"({"id": "dQw4w9WgXcQ", "title": "T", "channel": "C",
  "duration": 10, "chapters": [{"start": 1, "title": "a"}], "file": "T [dQw4w9WgXcQ].mp4",
  "bytes": 100, "codec": "avc1", "added": "2026-01-01T00:00:00.000Z", "reason": "r"})";

// For an optional field null reads like an absent key, while for a required one it fails. A whole
// number written as 96.0 passes as an integer, but 96.5 is refused and not rounded. Backslashes
// pass through two layers: the C++ literal gives the JSON text "a\\b.mp4", which stands for the
// name a\b.mp4.
TEST(SyncRecordDecodeTest, Video) {
    checkMutations<SyncVideo>(
        validVideo,
        {
            {"no chapters", "/chapters", std::nullopt, false},
            {"chapters null", "/chapters", "null", false},
            {"bytes as a fraction", "/bytes", "96.5", false},
            {"bytes as text", "/bytes", "\"96\"", false},
            {"bytes as a whole double", "/bytes", "96.0", true},
            {"duration as text", "/duration", "\"10\"", false},
            {"height null", "/height", "null", true},
            {"height fractional", "/height", "720.5", false},
            {"page null", "/page", "null", true},
            {"unknown key", "/extra", "[1, 2]", true},
            {"missing title", "/title", std::nullopt, false},
            {"chapter without title", "/chapters/0/title", std::nullopt, false},
            {"date yesterday", "/added", "\"yesterday\"", false},
            {"date without fraction", "/added", "\"2026-01-01T00:00:00Z\"", true},
            {"date with an offset", "/added", "\"2026-01-01T00:00:00.000+01:00\"", false},
            {"date as a number", "/added", "0", false},
            {"file with a slash", "/file", "\"../x.mp4\"", false},
            {"file with a backslash", "/file", "\"a\\\\b.mp4\"", false},
            {"file with NUL", "/file", "\"a\\u0000b\"", false},
            {"file empty", "/file", "\"\"", false},
            {"file dot dot", "/file", "\"..\"", false},
            {"file dot", "/file", "\".\"", false},
            {"id with a slash", "/id", "\"a/b\"", false},
            {"id dot dot", "/id", "\"..\"", false},
        },
        {});
}

// Being readable is not enough for a date without a fraction: it must also give the same instant
// as the form with ".000".
TEST(SyncRecordDecodeTest, DatesKeepTheirInstant) {
    const auto read = decoded<SyncVideo>(validVideo);
    ASSERT_TRUE(read);
    nlohmann::json document = nlohmann::json::parse(validVideo);
    document["added"] = "2026-01-01T00:00:00Z";
    EXPECT_EQ(decoded<SyncVideo>(document.dump())->added, read->added);
}

// One good item is in the map, so the cases below can damage it or add a bad one beside it.
const char* const validPositions = R"({"device": "iphone-7", "name": "P",
  "updated": "2026-01-01T00:00:00.000Z",
  "items": {"aaaaaaaaaaa": {"position": 3.5, "finished": false,
                            "at": "2026-01-01T00:00:00.000Z"}}})";

// In a JSON pointer "~1" stands for a slash, so "/items/a~1b" adds an item under the key "a/b".
// The keys of the map are held to the rule for plain names like any id, and one bad key fails the
// record although the other item is good. The number 0 is not taken for false.
TEST(SyncRecordDecodeTest, Positions) {
    checkMutations<SyncPositions>(
        validPositions,
        {
            {"empty items", "/items", "{}", true},
            {"no items", "/items", std::nullopt, false},
            {"item map key with a slash", "/items/a~1b",
             R"({"position": 1, "finished": true,
                                 "at": "2026-01-01T00:00:00.000Z"})",
             false},
            {"item map key dot dot", "/items/..",
             R"({"position": 1, "finished": true,
                                 "at": "2026-01-01T00:00:00.000Z"})",
             false},
            {"item without at", "/items/aaaaaaaaaaa/at", std::nullopt, false},
            {"item finished as a number", "/items/aaaaaaaaaaa/finished", "0", false},
            {"device with a slash", "/device", "\"../x\"", false},
            {"updated out of the calendar", "/updated", "\"2026-02-30T00:00:00.000Z\"", false},
        });
}

// Has no freeBytes, which the check on the decoded devices below relies on.
const char* const validDevice = R"({"id": "ipad-1", "name": "D", "kind": "ipad",
  "seen": "2026-01-01T00:00:00.000Z", "downloaded": ["aaaaaaaaaaa"]})";

// Kinds are matched by exact spelling, so "Mac" is as unknown as "watch". The callback runs for
// the two readable cases, the iphone and the null, and shows that null free space becomes none and
// not 0. A case that sets a number and reads well would need another callback.
TEST(SyncRecordDecodeTest, Device) {
    checkMutations<SyncDevice>(
        validDevice,
        {
            {"kind watch", "/kind", "\"watch\"", false},
            {"kind Mac", "/kind", "\"Mac\"", false},
            {"kind iphone", "/kind", "\"iphone\"", true},
            {"freeBytes null", "/freeBytes", "null", true},
            {"freeBytes fractional", "/freeBytes", "1.5", false},
            {"no downloaded", "/downloaded", std::nullopt, false},
            {"downloaded item with a slash", "/downloaded/0", "\"a/b\"", false},
            {"downloaded item empty", "/downloaded/0", "\"\"", false},
            {"id with a backslash", "/id", "\"a\\\\b\"", false},
        },
        std::function<void(const SyncDevice&)>(
            [](const SyncDevice& device) { EXPECT_FALSE(device.freeBytes.has_value()); }));
}

// The rules are given in full here, so that each of their keys can be taken out in turn.
const char* const validLibrary = R"({"upNext": ["aaaaaaaaaaa"], "mac": "M",
  "updated": "2026-01-01T00:00:00.000Z",
  "collections": [{"id": "00000000-0000-0000-0000-000000000001", "name": "Watch Later",
                   "videos": []}],
  "rules": {"upNextCount": 3, "collections": [], "removeFinished": true, "limitGB": 15,
            "acceptLinks": true}})";

// A fault deep inside, in the rules or in one collection, fails the whole library. The two numbers
// differ: upNextCount is an integer, so 3.0 passes and 2.5 does not, while limitGB may be 7.5. The
// ids listed in the rules are plain text and need not be UUIDs, but video ids must be plain names.
TEST(SyncRecordDecodeTest, LibraryAndRules) {
    checkMutations<SyncLibrary>(
        validLibrary,
        {
            {"rules without acceptLinks", "/rules/acceptLinks", std::nullopt, false},
            {"rules without limitGB", "/rules/limitGB", std::nullopt, false},
            {"rules null", "/rules", "null", false},
            {"upNextCount 3.0", "/rules/upNextCount", "3.0", true},
            {"upNextCount 2.5", "/rules/upNextCount", "2.5", false},
            {"limitGB fractional", "/rules/limitGB", "7.5", true},
            {"rule collection that is no UUID", "/rules/collections", "[\"not a uuid\"]", true},
            {"upNext item with a slash", "/upNext/0", "\"../x\"", false},
            {"collection video dot", "/collections/0/videos", "[\".\"]", false},
            {"collection without name", "/collections/0/name", std::nullopt, false},
        });
}

// The id is in lower case on purpose, to show what reading does with it.
const char* const validRequest = R"({"id": "9b2d8c4a-6f1e-4a3b-8c7d-0e1f2a3b4c5d",
  "kind": "send", "upNext": false, "video": "aaaaaaaaaaa", "device": "iphone-7",
  "deviceName": "P", "created": "2026-01-01T00:00:00.000Z"})";

// Reading accepts either case of the id and writing gives upper case, so such a request is not
// written back byte for byte.
TEST(SyncRecordDecodeTest, Request) {
    const auto read = decoded<SyncRequest>(validRequest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id.text(), "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D");
    EXPECT_NE(SyncIO::encode(json::encode(*read)).find("9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D"),
              std::string::npos);
    // The kind is not held against the other fields: "add" reads without a url, so whoever carries
    // out a request must check that the fields it needs are there. The rules may be absent, but
    // when present they must be complete.
    checkMutations<SyncRequest>(
        validRequest,
        {
            {"no upNext", "/upNext", std::nullopt, false},
            {"upNext null", "/upNext", "null", false},
            {"kind unknown", "/kind", "\"delete\"", false},
            {"kind in upper case", "/kind", "\"Send\"", false},
            {"kind add", "/kind", "\"add\"", true},
            {"kind unsend", "/kind", "\"unsend\"", true},
            {"id not a UUID", "/id", "\"req-1\"", false},
            {"id with braces", "/id", "\"{9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D}\"", false},
            {"id upper case", "/id", "\"9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D\"", true},
            {"no created", "/created", std::nullopt, false},
            {"no deviceName", "/deviceName", std::nullopt, false},
            {"no device", "/device", std::nullopt, false},
            {"device with a slash", "/device", "\"a/b\"", false},
            {"video with a slash", "/video", "\"../a\"", false},
            {"video null", "/video", "null", true},
            {"rules lacking a key", "/rules", R"({"upNextCount": 3, "collections": [],
                 "removeFinished": true, "limitGB": 15})",
             false},
            {"rules complete", "/rules", R"({"upNextCount": 3, "collections": [],
                 "removeFinished": true, "limitGB": 15, "acceptLinks": false})",
             true},
            {"url null", "/url", "null", true},
        });
}

// The list of videos is empty but present, as its key is required.
const char* const validStatus = R"({"id": "9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D",
  "state": "working", "videos": [], "updated": "2026-01-01T00:00:00.000Z"})";

// Title, fraction and message may be absent, but a fraction given as text still fails, so an
// optional key is no less strict about its type. The id that is too short lacks one digit of its
// last group, with 11 in place of 12.
TEST(SyncRecordDecodeTest, Status) {
    checkMutations<SyncStatus>(
        validStatus, {
                         {"state unknown", "/state", "\"done\"", false},
                         {"state sending", "/state", "\"sending\"", true},
                         {"state failed", "/state", "\"failed\"", true},
                         {"no videos", "/videos", std::nullopt, false},
                         {"no updated", "/updated", std::nullopt, false},
                         {"fraction null", "/fraction", "null", true},
                         {"fraction as text", "/fraction", "\"0.5\"", false},
                         {"message null", "/message", "null", true},
                         {"id lower case", "/id", "\"9b2d8c4a-6f1e-4a3b-8c7d-0e1f2a3b4c5d\"", true},
                         {"id too short", "/id", "\"9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5\"", false},
                         {"video with a slash", "/videos", "[\"a/b\"]", false},
                     });
}

} // namespace
} // namespace orvane::sync
