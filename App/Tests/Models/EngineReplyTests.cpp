// Decoding the engine's "resolve" reply: its own keys, seconds since 1970,
// none for absent or null keys, and one bad value failing the whole reply.
#include "FixtureFiles.h"
#include "Models/YTInfo.h"
#include "Platform/Testing/QtPrinters.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace orvane;
using namespace orvane::json;
using orvane::testing::fixture;

TEST(EngineReply, FixtureDecodes) {
    const YTInfo info = decode<YTInfo>(fixture("yt-info.json"));
    EXPECT_EQ(info.id, "aBcDeFgHiJ0");
    EXPECT_EQ(info.duration, 1312.0);
    EXPECT_EQ(info.thumbnail,
              QString("https://img.media.example/vi/aBcDeFgHiJ0/maxresdefault.jpg"));
    EXPECT_EQ(info.chapters->at(0).title, "Introduction");
    EXPECT_EQ(info.heatmap->at(0).value, 1.0);
    // The size is asserted first because the lookups below would otherwise go past the end and
    // hide the real cause.
    ASSERT_EQ(info.formats->size(), 2u);
    const YTFormat& dash = info.formats->at(0);
    EXPECT_EQ(dash.container, QString("mp4_dash"));
    EXPECT_EQ(dash.tbr, 4412.3);
    EXPECT_EQ(dash.width, 1920);
    // A key missing from the format leaves the field without a value, which differs from an empty
    // list.
    EXPECT_FALSE(dash.fragments.has_value());
    EXPECT_EQ(info.formats->at(1).protocol, QString("m3u8_native"));
    // The expected time is built in UTC, so the result does not depend on the time zone of the
    // machine.
    EXPECT_EQ(info.release_timestamp->toQDateTime(),
              QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(info.comment_count, 212);
    ASSERT_EQ(info.subtitles->size(), 2u);
    EXPECT_EQ(info.subtitles->at("en").size(), 2u);
    EXPECT_EQ(info.subtitles->at("en")[0].name, QString("English"));
    // Two files of one language may differ here: the first has a name, the second none, and both
    // are kept.
    EXPECT_FALSE(info.subtitles->at("en")[1].name.has_value());
    EXPECT_TRUE(info.subtitles->at("live_chat").empty()) << "a language with no files is kept";
    EXPECT_EQ(info.automatic_captions->at("de")[0].ext, "json3");
    EXPECT_EQ(info.extractor_key, QString("Youtube"));
}

TEST(EngineReply, FormatAndCaptionFixturesDecode) {
    const YTFormat f = decode<YTFormat>(fixture("yt-format.json"));
    EXPECT_EQ(f.format_note, QString("storyboard"));
    EXPECT_EQ(f.rows, 5);
    EXPECT_EQ(f.columns, 5);
    EXPECT_FALSE(f.tbr.has_value()) << "null is none";
    // 1704067200 is midnight UTC on 1 January 2024; the extra .5 shows that fractions of a second
    // survive decoding.
    EXPECT_EQ(f.available_at->unixSeconds(), 1704067200.5);
    ASSERT_EQ(f.fragments->size(), 2u);
    EXPECT_EQ(f.fragments->at(0).duration, 50.0);
    EXPECT_FALSE(f.fragments->at(1).duration.has_value());
    EXPECT_EQ(f.http_headers->at("Accept"), "*/*");

    const YTCaption c = decode<YTCaption>(fixture("yt-caption.json"));
    EXPECT_EQ(c.ext, "vtt");
    EXPECT_EQ(c.name, QString("English"));
}

TEST(EngineReply, OnlyIdAndTitleAreRequired) {
    const YTInfo info = decode<YTInfo>(std::string_view(R"({"id":"x","title":"t"})"));
    // Whole records are compared, so a field that decoding filled by itself would show up without
    // being listed here.
    YTInfo expected;
    expected.id = "x";
    expected.title = "t";
    EXPECT_EQ(info, expected);
    const YTInfo nullFormats =
        decode<YTInfo>(std::string_view(R"({"id":"x","title":"t","formats":null})"));
    EXPECT_FALSE(nullFormats.formats.has_value());
    // Null counts as none for an optional key such as "formats", but for a required one such as
    // "id" it fails just as a missing key does.
    for (const char* reply : {R"({"title":"t"})", R"({"id":"x"})", R"({"id":null,"title":"t"})"})
        EXPECT_THROW(decode<YTInfo>(std::string_view(reply)), DecodeError) << reply;
}

// JSON writes 212 as an integer and 212.5 as a floating number; both have to end up in the same
// double field.
TEST(EngineReply, DurationsMayBeWholeOrFractional) {
    EXPECT_EQ(decode<YTInfo>(std::string_view(R"({"id":"x","title":"t","duration":212})")).duration,
              212.0);
    EXPECT_EQ(
        decode<YTInfo>(std::string_view(R"({"id":"x","title":"t","duration":212.5})")).duration,
        212.5);
}

TEST(EngineReply, OneBadValueAnywhereFailsTheWholeReply) {
    // One way to spoil a good reply: breakIt edits the parsed JSON in place, and path is where the
    // decoder must report the fault, with "$" for the root and list positions in brackets.
    struct Case {
        const char* name;
        std::function<void(Value&)> breakIt;
        const char* path;
    };
    // The cases cover missing keys, wrong types and values out of range, at the top level and
    // inside nested lists and maps. The limit for counts is tight: 2^63 is 9223372036854775808,
    // one more than the largest int64, and a double holds it exactly, so the decoder has to refuse
    // it rather than round or wrap it.
    const Case cases[] = {
        {"format without id", [](Value& v) { v["formats"][1].erase("format_id"); },
         "$.formats[1].format_id"},
        {"text duration", [](Value& v) { v["duration"] = "212"; }, "$.duration"},
        {"fractional width", [](Value& v) { v["formats"][0]["width"] = 1920.5; },
         "$.formats[0].width"},
        {"caption without url", [](Value& v) { v["subtitles"]["en"][0].erase("url"); },
         "$.subtitles.en[0].url"},
        {"caption without ext", [](Value& v) { v["automatic_captions"]["de"][0].erase("ext"); },
         "$.automatic_captions.de[0].ext"},
        {"chapter without title", [](Value& v) { v["chapters"][0].erase("title"); },
         "$.chapters[0].title"},
        {"heat point without value", [](Value& v) { v["heatmap"][0].erase("value"); },
         "$.heatmap[0].value"},
        {"number as header value",
         [](Value& v) {
             // The inner braces form a key and its value, so this is an object with the key "X"
             // and the number 1; the expected path names that key.
             v["formats"][0]["http_headers"] = {{"X", 1}};
         },
         "$.formats[0].http_headers.X"},
        {"live status as boolean", [](Value& v) { v["live_status"] = true; }, "$.live_status"},
        {"formats as object", [](Value& v) { v["formats"] = Value::object(); }, "$.formats"},
        // Integers that an int64 does not hold, in each kind of JSON number.
        {"comment count 2^63 written as a double",
         [](Value& v) { v["comment_count"] = 9223372036854775808.0; }, "$.comment_count"},
        {"comment count 2^64 - 1",
         [](Value& v) { v["comment_count"] = std::numeric_limits<std::uint64_t>::max(); },
         "$.comment_count"},
        // Times that no calendar shows.
        {"release time beyond the calendar", [](Value& v) { v["release_timestamp"] = 1e300; },
         "$.release_timestamp"},
        {"format available long before", [](Value& v) { v["formats"][0]["available_at"] = -1e300; },
         "$.formats[0].available_at"},
        {"reply not an object", [](Value& v) { v = Value::array(); }, "$"},
    };
    for (const Case& c : cases) {
        // The fixture is read afresh for each case, so the damage of one cannot reach the next and
        // the reported path belongs to this change alone.
        Value reply = fixture("yt-info.json");
        c.breakIt(reply);
        try {
            decode<YTInfo>(reply);
            // Reached only when decoding accepted the broken reply. An exception of another type
            // is not caught below and fails the test as well.
            ADD_FAILURE() << c.name;
        } catch (const DecodeError& e) {
            // The path is checked and not just the throw, since a failure at some other place
            // would otherwise pass for the intended one.
            EXPECT_EQ(e.path(), c.path) << c.name;
        }
    }
    // Fragments are tested on the format fixture, which has two of them; the first format in the
    // reply fixture has none.
    Value fragment = fixture("yt-format.json");
    fragment["fragments"][1].erase("url");
    EXPECT_THROW(decode<YTFormat>(fragment), DecodeError);
}
