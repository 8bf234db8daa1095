/*
 * Checks a JSON layer that decodes text into typed records, writes them back and reports bad input
 * as a DecodeError with a path. The first tests send the record Sample through parse, decode,
 * encode and serialize, mostly by changing one key of validSample. The middle ones probe limits:
 * nesting depth, NUL bytes, integer widths and dates. The last ones take the tree reader and
 * serialize as the reference: the tape reader, the reader that works in pieces and the text writer
 * must give the same value, text or error. The helpers before those tests turn each result into a
 * string, so that two readers can be compared directly.
 */
#include "Platform/Json/Json.h"
#include "Platform/Json/JsonPieces.h"
#include "Platform/Testing/QtPrinters.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

using namespace orvane;
using namespace orvane::json;

namespace {

// Its JSON names come from the EnumNames specialization below, which stands outside the unnamed
// namespace because a specialization must be declared in a namespace that encloses the template.
enum class Kind { video, playlist };

// One record with the kinds of field the codecs have to tell apart: required, optional, enum,
// UUID, date and list. toJson must write its keys in the order of validSample, since the round
// trip compares text; fromJson looks keys up by name and does not depend on their order.
struct Sample {
    QString title;
    int count = 0;
    double ratio = 0;
    std::optional<QString> note;
    std::optional<double> score;
    QUuid id;
    Date added;
    Kind kind = Kind::video;
    std::vector<QString> tags;

    static Sample fromJson(const ObjectReader& r) {
        Sample s;
        s.title = r.required<QString>("title");
        s.count = r.required<int>("count");
        s.ratio = r.required<double>("ratio");
        s.note = r.optional<QString>("note");
        s.score = r.optional<double>("score");
        s.id = r.required<QUuid>("id");
        s.added = r.required<Date>("added");
        s.kind = r.required<Kind>("kind");
        s.tags = r.value<std::vector<QString>>("tags", {});
        return s;
    }
    void toJson(ObjectWriter& w) const {
        w.set("title", title);
        w.set("count", count);
        w.set("ratio", ratio);
        // An empty optional writes no key at all, whereas set always writes one. A non-finite
        // number shows the difference: score disappears, ratio becomes 0.
        w.optional("note", note);
        w.optional("score", score);
        w.set("id", id);
        w.set("added", added);
        w.set("kind", kind);
        w.set("tags", tags);
    }
};

// Written exactly as serialize writes it: toJson's key order, no spaces, upper-case UUID. Later
// tests also cut and replace pieces of this text, such as the first "A", the first :3, and the
// last seven characters, so a change here has to keep those meanings.
constexpr const char* validSample =
    R"({"title":"A","count":3,"ratio":0.5,"note":"n","score":2.5,)"
    R"("id":"0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162","added":700000000.25,)"
    R"("kind":"playlist","tags":["x","y"]})";

// Returns validSample with one key changed, added or removed, so that a failure can only come from
// that key.
Value sampleWith(const char* key, Value value) {
    Value v = parse(std::string_view(validSample));
    // A discarded value stands for removal. Null could not serve as the mark, because a key that
    // is present but null is a case of its own.
    if (value.is_discarded())
        v.erase(key);
    else
        v[key] = std::move(value);
    return v;
}

} // namespace

// The table serves both directions: decoding looks for the name, encoding for the enumerator. A
// name that is not in it, such as "channel", fails with "unknown value".
template <> struct orvane::json::EnumNames<Kind> {
    static constexpr std::array names{std::pair{Kind::video, "video"},
                                      std::pair{Kind::playlist, "playlist"}};
};

TEST(StrictJson, DecodesAValidRecordAndWritesItBackInOrder) {
    const Sample s = decode<Sample>(std::string_view(validSample));
    EXPECT_EQ(s.title, "A");
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.note, QString("n"));
    EXPECT_EQ(s.kind, Kind::playlist);
    EXPECT_EQ(s.added.secondsSinceReferenceDate(), 700000000.25);
    // Comparing text and not values also pins the key order, the form of the numbers and the case
    // of the UUID.
    EXPECT_EQ(serialize(encode(s)), validSample);
}

struct DecodeCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits
    // only.
    const char* name;
    // Also the expected error path: a case with key "count" must fail at "$.count".
    const char* key;
    Value value; // discarded: remove the key
    bool decodes;
    const char* problem; // expected part of the message when it fails
};

class StrictJsonDecode : public ::testing::TestWithParam<DecodeCase> {};

// Runs one row: either the changed record decodes, or the DecodeError names the changed key and
// contains the expected words.
TEST_P(StrictJsonDecode, FollowsTheRule) {
    const DecodeCase& c = GetParam();
    const Value v = sampleWith(c.key, c.value);
    if (c.decodes) {
        EXPECT_NO_THROW(decode<Sample>(v));
    } else {
        try {
            decode<Sample>(v);
            FAIL() << "decoded " << v.dump();
        } catch (const DecodeError& e) {
            // Only the beginning is compared, because an error inside a list goes deeper than the
            // key: the "tags" row fails at "$.tags[1]".
            EXPECT_TRUE(e.path().starts_with(std::string("$.") + c.key)) << e.path();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StrictJsonDecode,
    ::testing::Values(
        DecodeCase{"requiredMissing", "title", Value(Value::value_t::discarded), false, "missing"},
        DecodeCase{"requiredNull", "title", nullptr, false, "missing"},
        DecodeCase{"optionalMissing", "note", Value(Value::value_t::discarded), true, ""},
        DecodeCase{"optionalNull", "note", nullptr, true, ""},
        DecodeCase{"optionalWrongType", "note", 5, false, "expected string, found number"},
        DecodeCase{"stringForInt", "count", "3", false, "expected integer, found string"},
        DecodeCase{"fractionForInt", "count", 3.5, false, "fractional"},
        DecodeCase{"integralFloatForInt", "count", 3.0, true, ""},
        DecodeCase{"intOutOfRange", "count", 1LL << 40, false, "out of range"},
        DecodeCase{"boolForInt", "count", true, false, "found boolean"},
        DecodeCase{"intForDouble", "ratio", 2, true, ""},
        DecodeCase{"stringForDouble", "ratio", "0.5", false, "expected number"},
        DecodeCase{"numberForString", "title", 1, false, "expected string"},
        DecodeCase{"lowerCaseUuid", "id", "0f8a2c1e-5b7d-4e7a-9c3b-1d2e3f405162", true, ""},
        DecodeCase{"bracedUuid", "id", "{0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162}", false, "UUID"},
        DecodeCase{"badUuid", "id", "not-a-uuid", false, "UUID"},
        DecodeCase{"unknownEnum", "kind", "channel", false, "unknown value"},
        DecodeCase{"wrongTypeInArray", "tags", Value::array({"a", 1}), false, "expected string"},
        DecodeCase{"unknownKey", "extra", "ignored", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized rows check only how the path begins; here it is compared whole. In ["a",1] the
// string is fine and the number at index 1 is at fault.
TEST(StrictJson, ArrayElementErrorsNameTheirIndex) {
    try {
        decode<Sample>(sampleWith("tags", Value::array({"a", 1})));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "$.tags[1]");
    }
}

// Sample has no place to keep a key it does not know, so reading and writing a record loses such
// keys.
TEST(StrictJson, UnknownKeysAreDroppedOnWrite) {
    const Sample s = decode<Sample>(sampleWith("extra", "ignored"));
    EXPECT_FALSE(encode(s).contains("extra"));
}

// Reading takes either case, writing gives one, so the same UUID always has the same text after a
// round trip.
TEST(StrictJson, WritesUuidsUpperCase) {
    const Sample s = decode<Sample>(sampleWith("id", "0f8a2c1e-5b7d-4e7a-9c3b-1d2e3f405162"));
    EXPECT_EQ(encode(s)["id"], "0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162");
}

// JSON has no form for NaN or infinity. What is written instead has to be readable again, or one
// bad number would make the whole record undecodable.
TEST(StrictJson, NonFiniteNumbersNeverReachTheText) {
    Sample s = decode<Sample>(std::string_view(validSample));
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        s.ratio = bad;
        s.score = bad;
        s.added = Date::fromReferenceSeconds(bad);
        const std::string text = serialize(encode(s));
        const Value back = parse(text);
        // Required keys must stay present, so they fall back to 0; the optional score can be left
        // out.
        EXPECT_EQ(back["ratio"], 0) << text;
        EXPECT_FALSE(back.contains("score")) << text;
        EXPECT_EQ(back["added"], 0) << text;
        EXPECT_NO_THROW(decode<Sample>(back));
    }
    // Also inside a raw value written as it is.
    Value raw = Value::array({std::numeric_limits<double>::quiet_NaN(), 1.5});
    EXPECT_EQ(serialize(raw), "[0,1.5]");
}

// Covers both ways to an empty optional: note is read from a null, score is reset in memory. A
// null that was read is therefore not written back as null.
TEST(StrictJson, OptionalNoneIsLeftOut) {
    Sample s = decode<Sample>(sampleWith("note", nullptr));
    s.score.reset();
    const Value v = encode(s);
    EXPECT_FALSE(v.contains("note"));
    EXPECT_FALSE(v.contains("score"));
}

// Three levels of failure: text that ends early, an array where a record is wanted, and an object
// where a list is wanted.
TEST(StrictJson, MalformedTextAndNonObjectsFail) {
    EXPECT_THROW(decode<Sample>(std::string_view("{\"title\":")), DecodeError);
    EXPECT_THROW(decode<Sample>(std::string_view("[]")), DecodeError);
    EXPECT_THROW(decode<std::vector<Sample>>(std::string_view("{}")), DecodeError);
}

// One moment in three forms: ISO text, Unix seconds and seconds since the reference date. The
// extra parentheses around the decode calls keep the macro from splitting its arguments at the
// comma between the template arguments.
TEST(StrictJson, DateForms) {
    const Date d = Date::fromUnixSeconds(1714558830.123);
    EXPECT_EQ(d.iso8601(), "2024-05-01T10:20:30.123Z");
    EXPECT_EQ((decode<Date, Iso8601DateCodec>(Value("2024-05-01T10:20:30.123Z")).unixSeconds()),
              1714558830.123);
    EXPECT_THROW((decode<Date, Iso8601DateCodec>(Value("yesterday"))), DecodeError);
    // 978307200 is the distance between the two epochs: that many Unix seconds are 0 reference
    // seconds, and the next check goes the other way.
    EXPECT_DOUBLE_EQ((decode<Date, UnixDateCodec>(Value(978307200)).secondsSinceReferenceDate()),
                     0);
    EXPECT_EQ((encode<Date, UnixDateCodec>(Date::fromReferenceSeconds(0))), 978307200.0);
}

// An empty string is refused as well, so a decoded QUrl is never an empty one; a space in the host
// makes the second text invalid.
TEST(StrictJson, UrlsMustBeValid) {
    EXPECT_EQ(decode<QUrl>(Value("https://example.com/a?b=c")).host(), "example.com");
    EXPECT_THROW(decode<QUrl>(Value("")), DecodeError);
    EXPECT_THROW(decode<QUrl>(Value("http://exa mple.com/")), DecodeError);
}

// Numbers too large for a double, whether written as 1e400 or as 400 digits, are correct syntax
// but still unreadable. They must end in the same exception type as broken syntax, so that callers
// need only one catch.
TEST(StrictJson, EveryUnreadableTextIsADecodeError) {
    const std::string hugeInteger = "{\"views\":" + std::string(400, '9') + "}";
    for (const std::string& text :
         {std::string("{\"title\":"), std::string("{\"n\":1e400}"), std::string("[-1e400]"),
          hugeInteger, "{\"n\":-" + std::string(400, '9') + "}"}) {
        try {
            parse(text);
            ADD_FAILURE() << "parsed " << text.substr(0, 40);
        } catch (const DecodeError& e) {
            // No value exists yet when parsing fails, so the path can only be the root.
            EXPECT_EQ(e.path(), "$");
        } catch (...) {
            // Catches an exception of the parser library that was not translated and reports it
            // with its text, so the loop goes on to the other texts.
            ADD_FAILURE() << "not a DecodeError for " << text.substr(0, 40);
        }
    }
    EXPECT_THROW(decode<Sample>(QByteArray::fromStdString(hugeInteger)), DecodeError);
}

namespace {

// Repeats open, adds inner, then repeats close: nested(2, "[", "1", "]") gives [[1]]. An open
// string with two brackets adds two levels per repeat, and an empty close leaves the text
// unfinished.
std::string nested(int levels, std::string_view open, std::string_view inner,
                   std::string_view close) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

// True means that both parse and parseInOrder took the text. The first refusal ends the call, and
// it must carry the root path.
bool parses(const std::string& text) {
    try {
        parse(text);
        (void)parseInOrder(text);
        return true;
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "$");
        return false;
    }
}

} // namespace

// Converting, comparing and writing a value recurse once per level: a deeper
// document has to be refused before it becomes a value at all.
TEST(StrictJson, NestingIsLimitedTo256Levels) {
    struct Case {
        std::string name;
        std::string text;
        bool readable;
    };
    // One level deep, however many brackets the string holds: a depth count must skip what stands
    // inside quotes.
    const std::string deepInString = "[\"" + std::string(1000, '[') + "\"]";
    // The string begins with an escaped quote. A count that took it for the end of the string
    // would see 1000 levels in the braces after it.
    const std::string escapedQuote = "[\"\\\"" + std::string(1000, '{') + "\"]";
    // The limit itself is allowed, one more is not. 128 repeats of an object holding an array make
    // 256 levels, and the innermost {} is the 257th. The unclosed texts show that depth is refused
    // without a matching end.
    for (const Case& c : {
             Case{"256 arrays", nested(256, "[", "1", "]"), true},
             Case{"256 objects", nested(256, "{\"a\":", "1", "}"), true},
             Case{"brackets inside a string", deepInString, true},
             Case{"brackets after an escaped quote", escapedQuote, true},
             Case{"257 arrays", nested(257, "[", "", "]"), false},
             Case{"257 objects and arrays", nested(128, "{\"a\":[", "{}", "]}"), false},
             Case{"20,000 arrays", nested(20'000, "[", "", "]"), false},
             Case{"100,000 opening arrays", std::string(100'000, '['), false},
             Case{"50,000 open objects", nested(50'000, "[{\"\":", "", ""), false},
         })
        EXPECT_EQ(parses(c.text), c.readable) << c.name;
    // The limit also holds for raw values read through decode, not just for parse.
    EXPECT_THROW(decode<std::vector<Value>>(QByteArray::fromStdString(nested(300, "[", "", "]"))),
                 DecodeError);
}

// The parser takes a NUL for the end of the text and would accept what came
// before it.
TEST(StrictJson, TextWithANulByteIsNotJson) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; a string built from a plain literal would end
    // there and the cases would test nothing.
    for (const std::string& text : {"123\0"s, "{\"id\":1}\0{\"broken"s, "\0"s, "[\"a\0\"]"s,
                                    "{\"id\":1}\0"s, "\0{}"s, "[1,\0 2]"s})
        EXPECT_FALSE(parses(text)) << testing::PrintToString(text);
    EXPECT_THROW(decode<Sample>(QByteArray(validSample) + '\0'), DecodeError);
    EXPECT_TRUE(parses("[\"\\u0000\"]")); // an escaped NUL is text like any other
}

// leadingInteger gets a top-level integer out of a text that may be unreadable further on. It
// depends on order: a key before the fault is found, one after it is not.
TEST(StrictJson, LeadingIntegerReadsAsFarAsTheTextGoes) {
    const std::string huge(400, '9');
    struct Case {
        std::string text;
        std::optional<std::int64_t> id;
    };
    for (const Case& c : {
             // The id is already read when the 400-digit number breaks the text, so 7 is still
             // returned.
             Case{R"({"id":7,"ok":true,"result":{"view_count":)" + huge + "}}", 7},
             Case{R"({"ok":true,"result":{"id":5},"id":8})", 8}, // nested keys are not it
             Case{R"({"result":{"n":)" + huge + R"(},"id":9})", std::nullopt}, // after the fault
             Case{R"({"id":"7"})", std::nullopt},
             Case{R"({"id":9223372036854775808})", std::nullopt},
             Case{R"({"id":-4})", -4},
             Case{R"([{"id":7}])", std::nullopt},
             Case{"not json", std::nullopt},
             Case{"", std::nullopt},
         })
        EXPECT_EQ(leadingInteger(c.text, "id"), c.id) << c.text.substr(0, 40);
}

namespace {

// What an integer field of each width reads from a number as the text gives
// it, so the parser picks the kind of number (signed, unsigned, floating).
struct IntegerCase {
    // Kept as text so that "3" and "3.0" stay different; as C++ numbers in the table they would
    // lose how they were written.
    const char* text;
    std::optional<std::int64_t> asInt64;
    std::optional<std::uint64_t> asUInt64;
    std::optional<std::int32_t> asInt32;
    std::optional<std::uint8_t> asUInt8;
};

// Calls the codec directly and turns a refusal into nullopt, to compare with the table.
template <class Int> std::optional<Int> readAs(const Parsed& number) {
    try {
        return Codec<Int>::decode(number, "$");
    } catch (const DecodeError& e) {
        // A refusal for another reason, such as a wrong type, must not pass as an expected
        // nullopt, so the message is checked too.
        EXPECT_TRUE(std::string(e.what()).find("out of range") != std::string::npos ||
                    std::string(e.what()).find("fractional") != std::string::npos)
            << e.what();
        return std::nullopt;
    }
}

} // namespace

TEST(StrictJson, IntegersReadOnlyWhatTheirTypeHoldsExactly) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();
    // Each row gives the text and then the result as int64, uint64, int32 and uint8, with nullopt
    // where the type cannot hold it. Near 2^63 doubles are far apart: 9223372036854775807.0
    // becomes 2^63, too large for int64 but fine for uint64. Below -2^63 the next double is 2048
    // lower, at -9223372036854777856, and must be refused.
    const IntegerCase cases[] = {
        {"3", 3, 3u, 3, 3},
        {"3.0", 3, 3u, 3, 3},
        {"-1", -1, std::nullopt, -1, std::nullopt},
        {"255", 255, 255u, 255, 255},
        {"256", 256, 256u, 256, std::nullopt},
        {"2147483648", 2147483648LL, 2147483648ULL, std::nullopt, std::nullopt},
        {"-2147483648.0", -2147483648LL, std::nullopt, std::numeric_limits<std::int32_t>::min(),
         std::nullopt},
        {"9223372036854775807", int64Max, 9223372036854775807ULL, std::nullopt, std::nullopt},
        // The unsigned kind of JSON number.
        {"9223372036854775808", std::nullopt, 9223372036854775808ULL, std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, uint64Max, std::nullopt, std::nullopt},
        // (double)INT64_MAX is 2^63, one past the largest int64.
        {"9223372036854775808.0", std::nullopt, 9223372036854775808ULL, std::nullopt, std::nullopt},
        {"9223372036854775807.0", std::nullopt, 9223372036854775808ULL, std::nullopt, std::nullopt},
        {"18446744073709551616.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775808", int64Min, std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775808.0", int64Min, std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854777856.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1e19", std::nullopt, 10000000000000000000ULL, std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"-0.0", 0, 0u, 0, 0},
        {"2.5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        // Stays a Parsed, so the codec sees the kind of number that the parser chose.
        const Parsed number = parse(std::string_view(c.text));
        EXPECT_EQ(readAs<std::int64_t>(number), c.asInt64) << c.text;
        EXPECT_EQ(readAs<std::uint64_t>(number), c.asUInt64) << c.text;
        EXPECT_EQ(readAs<std::int32_t>(number), c.asInt32) << c.text;
        EXPECT_EQ(readAs<std::uint8_t>(number), c.asUInt8) << c.text;
    }
}

// The limit follows from counting milliseconds in 64 bits, which end near 9.22e18: 9.2e15 seconds
// are 9.2e18 milliseconds and fit, 9.3e15 seconds do not. Both date codecs are checked; the
// distance between their epochs is too small to change any of these results.
TEST(StrictJson, DatesOutsideTheCalendarAreUnreadable) {
    struct Case {
        const char* text;
        bool readable;
    };
    for (const Case& c :
         {Case{"1714558830.5", true}, Case{"-62135596800", true}, Case{"1e300", false},
          Case{"-1e300", false}, Case{"9223372036854775807", false}, Case{"9.2e15", true},
          Case{"9.3e15", false}}) {
        const Parsed number = parse(std::string_view(c.text));
        if (c.readable) {
            EXPECT_NO_THROW((decode<Date, UnixDateCodec>(number))) << c.text;
            EXPECT_NO_THROW(decode<Date>(number)) << c.text;
        } else {
            EXPECT_THROW((decode<Date, UnixDateCodec>(number)), DecodeError) << c.text;
            EXPECT_THROW(decode<Date>(number), DecodeError) << c.text;
        }
    }
    // Dates made by arithmetic may still be out of range: they convert to no
    // calendar time instead of overflowing.
    for (double seconds : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        // Making such a date does not throw, unlike decoding one, so callers have to ask
        // isRepresentable or accept an invalid QDateTime and an empty text.
        const Date far = Date::fromUnixSeconds(seconds);
        EXPECT_FALSE(far.isRepresentable()) << seconds;
        EXPECT_FALSE(far.toQDateTime().isValid()) << seconds;
        EXPECT_EQ(far.iso8601(), "") << seconds;
    }
    // The double is only close to .123, yet the count must come out as the whole millisecond and
    // not one below it.
    EXPECT_EQ(Date::fromUnixSeconds(1714558830.123).unixMilliseconds(), 1714558830123);
}

TEST(StrictJson, ReadersRefuseAnOrderedValueTheyWouldOutlive) {
    // A reader keeps a reference to its object; built from a Value it would
    // hold a converted temporary. Records decode from either form.
    static_assert(!std::is_constructible_v<ObjectReader, const Value&, std::string>);
    // Shows that the check above fails for the type of value and not for a wrong list of
    // arguments.
    static_assert(std::is_constructible_v<ObjectReader, const Parsed&, std::string>);
    const Value ordered = parse(std::string_view(validSample));
    EXPECT_EQ(decode<Sample>(ordered).title, "A");
}

// ---- The tape reader and the text writer ----------------------------------

namespace {

// What a reader made of a text, as a line to compare: the value written
// again, or the error's text with its path.
template <class T, class Read> std::string outcomeOf(const Read& read) {
    // Catches DecodeError alone: a TapeFallback that got out of a reader would end the test as a
    // failure, since readers have to deal with it themselves.
    try {
        // Going through text lets records be compared without an equality operator on Sample.
        return "value " + serialize(encode<T>(read()));
    } catch (const DecodeError& e) {
        return std::string("error ") + e.what();
    }
}

// How the tape reader takes a text on its own.
enum class Tape {
    reads,   // decodes it, to what the tree reader gives
    refuses, // its parser does not read the text
    defers,  // fails or cannot be sure, and leaves the text to the tree reader
};

// Changes the first match only. The expectation names a search text that is not there, which would
// otherwise show up only as an out_of_range exception from replace.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Runs the tape without the tree reader behind it, to show which of the two really decoded a text.
template <class T> Tape tapeAlone(const std::string& text) {
    TapeDocument document;
    if (!document.parse(text))
        return Tape::refuses;
    // A DecodeError counts as deferring too: the tape found a fault, but the tree reader is the
    // one to word it.
    try {
        (void)decodeTapeValue<T, Codec<T>>(document.root());
        return Tape::reads;
    } catch (const DecodeError&) {
        return Tape::defers;
    } catch (const TapeFallback&) {
        return Tape::defers;
    }
}

// What decodeLargeEach hands over, as the list it would have made: what a
// restart dropped is dropped here too.
std::vector<Sample> eachOf(const std::string& text) {
    std::vector<Sample> got;
    decodeLargeEach<Sample>(
        std::string_view(text),
        [&](std::size_t count) {
            got.clear();
            got.reserve(count);
        },
        [&](Sample&& sample) { got.push_back(std::move(sample)); });
    return got;
}

// The same, read in up to pieces pieces at once, cut before each record.
constexpr std::string_view sampleStart = R"({"title":")";
// Cuts are looked for at sampleStart, which works because toJson writes title first. Text inside a
// record can begin the same way, so a match is not proof of a new record.
std::vector<Sample> inPiecesOf(const std::string& text, std::size_t pieces) {
    std::vector<Sample> got;
    decodeLargeEachInPieces<Sample>(
        std::string_view(text), sampleStart, pieces,
        [&](std::size_t count) {
            got.clear();
            got.reserve(count);
        },
        [&](Sample&& sample) { got.push_back(std::move(sample)); });
    return got;
}

// An array of count samples, each with its own title.
std::string samples(int count, std::string_view separator = ",") {
    // Titles run from "sample 0" upwards, so a lost, doubled or misplaced record shows in the
    // result. The separator may hold white space around its comma.
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += replaced(validSample, R"("A")", "\"sample " + std::to_string(i) + "\"");
    }
    return text + "]";
}

} // namespace

// The library's file is read through the tape: every text, good or bad,
// must come out of it as it comes out of the tree reader, error text and
// path included.
TEST(StrictJson, TheTapeReaderReadsWhatTheTreeReaderReads) {
    using namespace std::string_literals;
    const std::string sample = validSample;
    const std::string list = "[" + sample + "," + sample + "]";
    struct Case {
        const char* name;
        std::string text;
        Tape tape;
    };
    // The last column is what the tape does alone; the final result must equal the tree reader's
    // in every row, so "refuses" does not mean that the text is bad. The record is itself one
    // level: 255 arrays under x reach the limit of 256, and 256 arrays pass it. Cutting seven
    // characters ends the text inside the string "x".
    const Case cases[] = {
        {"a record", sample, Tape::reads},
        {"keys in another order",
         R"({"tags":[],"kind":"video","added":1,"id":"0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162",)"
         R"("ratio":1,"count":2,"title":"B"})",
         Tape::reads},
        {"unknown keys of every kind",
         replaced(sample, "{", R"({"x":{"a":[1,-2,3.5,true,null,"s",{"b":{}}]},"y":[],)"),
         Tape::reads},
        {"escapes and text beyond ASCII",
         replaced(sample, R"("A")", R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 ü 日本")"), Tape::reads},
        {"an escaped NUL", replaced(sample, R"("A")", R"("a\u0000b")"), Tape::reads},
        {"a null optional key", replaced(sample, R"("n")", "null"), Tape::reads},
        {"an integral double for an integer", replaced(sample, ":3,", ":3.0,"), Tape::reads},
        {"negative zeros", replaced(replaced(sample, ":3,", ":-0,"), "0.5", "-0.0"), Tape::reads},
        {"an unknown key repeated", replaced(sample, "{", R"({"x":1,"x":[2],)"), Tape::reads},
        {"a list of records", list, Tape::reads},
        {"deep nesting under an unknown key",
         replaced(sample, "{", "{\"x\":" + nested(255, "[", "", "]") + ","), Tape::reads},
        // The tree reader keeps the last value of a repeated key.
        {"a read key repeated", replaced(sample, "{", R"({"title":"first",)"), Tape::defers},
        {"a read key repeated, first null", replaced(sample, "{", R"({"title":null,)"),
         Tape::defers},
        {"a required key null", replaced(sample, R"("A")", "null"), Tape::defers},
        {"a required key missing", replaced(sample, R"("title":"A",)", ""), Tape::defers},
        {"a string for an integer", replaced(sample, ":3,", R"(:"3",)"), Tape::defers},
        {"a fraction for an integer", replaced(sample, ":3,", ":3.5,"), Tape::defers},
        {"an integer out of range", replaced(sample, ":3,", ":4294967296,"), Tape::defers},
        {"an unknown enum value", replaced(sample, "playlist", "channel"), Tape::defers},
        {"an invalid UUID", replaced(sample, "0F8A2C1E", "0F8A2C1"), Tape::defers},
        {"a date beyond the calendar", replaced(sample, "700000000.25", "1e300"), Tape::defers},
        {"an array for an object", "[" + list + "]", Tape::defers},
        {"an element's error names its index",
         "[" + sample + "," + replaced(sample, R"(["x","y"])", R"(["x",1])") + "]", Tape::defers},
        {"truncated", sample.substr(0, sample.size() - 7), Tape::refuses},
        {"empty", "", Tape::refuses},
        {"trailing text", sample + " x", Tape::refuses},
        {"a NUL byte after the text", sample + "\0"s, Tape::refuses},
        {"257 levels", replaced(sample, "{", "{\"x\":" + nested(256, "[", "", "]") + ","),
         Tape::refuses},
        {"an integer beyond 64 bits for a double", replaced(sample, "0.5", "18446744073709551616"),
         Tape::refuses},
        {"a number beyond doubles", replaced(sample, "0.5", "1e400"), Tape::refuses},
        {"a byte-order mark", "\xEF\xBB\xBF" + sample, Tape::refuses},
        {"invalid UTF-8", replaced(sample, R"("A")", "\"\xFF\""), Tape::refuses},
        {"a lone surrogate escape", replaced(sample, R"("A")", R"("\ud800")"), Tape::refuses},
        {"a surrogate followed by no low one", replaced(sample, R"("A")", R"("\ud800\u0041")"),
         Tape::refuses},
        {"an unescaped control character", replaced(sample, R"("A")", "\"\x01\""), Tape::refuses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Element by element, any text reads as the list reader reads it.
        EXPECT_EQ(outcomeOf<std::vector<Sample>>([&] { return eachOf(c.text); }),
                  outcomeOf<std::vector<Sample>>(
                      [&] { return decode<std::vector<Sample>>(std::string_view(c.text)); }));
        // The element reader was just held against the tree reader, so agreeing with it ties the
        // pieces to the same reference.
        EXPECT_EQ(outcomeOf<std::vector<Sample>>([&] { return inPiecesOf(c.text, 2); }),
                  outcomeOf<std::vector<Sample>>([&] { return eachOf(c.text); }));
        // The first character picks the type to decode; the empty text and the one with a
        // byte-order mark are therefore read as records.
        const bool isList = c.text.starts_with('[');
        if (isList) {
            using List = std::vector<Sample>;
            // Without this check the comparison after it would also pass if decodeLarge left every
            // text to the tree reader.
            EXPECT_EQ(tapeAlone<List>(c.text), c.tape);
            EXPECT_EQ(outcomeOf<List>([&] { return decodeLarge<List>(c.text); }),
                      outcomeOf<List>([&] { return decode<List>(std::string_view(c.text)); }));
        } else {
            EXPECT_EQ(tapeAlone<Sample>(c.text), c.tape);
            EXPECT_EQ(outcomeOf<Sample>([&] { return decodeLarge<Sample>(c.text); }),
                      outcomeOf<Sample>([&] { return decode<Sample>(std::string_view(c.text)); }));
        }
    }
}

// The library's file is read in pieces on several threads: whatever the
// cuts, the records come in their order, as one reader gives them, and so
// does an error.
TEST(StrictJson, AnArrayReadInPiecesReadsAsOneReaderReadsIt) {
    using List = std::vector<Sample>;
    const std::string many = samples(300);
    // A first record holding objects that begin as records do, more text
    // than all the records: cuts fall inside it, and the array is read as a
    // whole instead.
    std::string inner;
    // Each object takes 18 characters with its comma, so 3000 of them make about 54,000, against
    // some 50,000 for the 300 records.
    for (int i = 0; i < 3000; ++i)
        inner += std::string(i > 0 ? "," : "") + R"({"title":"inner"})";
    // Puts the large record in front of the others; substr(1) drops the opening bracket of the
    // second array so that the two become one.
    const std::string holding =
        "[" + replaced(validSample, R"("tags")", R"("x":[)" + inner + R"(],"tags")") + "," +
        many.substr(1);
    // Makes sure the text really is cut into several pieces, or the case would never reach the
    // reading as a whole.
    ASSERT_GE(arrayPieces(holding, sampleStart, 8).size(), 4u);
    // Errors sit in the first and the last record because their paths hold an index into the whole
    // array, which a piece cannot know by itself. The truncated text loses nine characters and
    // gets a bracket, so it ends inside a string that never closes.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"many records", many},
        {"a record holding records", holding},
        {"space between records", " " + samples(50, " ,\n ") + "\n"},
        {"an error in the last record",
         replaced(many, R"("sample 299","count":3)", R"("sample 299","count":"3")")},
        {"an error in the first record", replaced(many, R"("sample 0","count":3)", R"("sample 0")")},
        {"a truncated last record", many.substr(0, many.size() - 9) + "]"},
        {"one record", samples(1)},
        {"no records", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected =
            outcomeOf<List>([&] { return decode<List>(std::string_view(c.text)); });
        // Goes from one piece to more pieces than there are records in the small cases.
        for (const std::size_t pieces : {1, 2, 3, 8, 64})
            EXPECT_EQ(outcomeOf<List>([&] { return inPiecesOf(c.text, pieces); }), expected)
                << pieces << " pieces";
    }

    // The pieces hold every record once, cut only between records.
    const std::vector<std::string_view> pieces = arrayPieces(many, sampleStart, 8);
    // The pieces carry neither the outer brackets nor the commas between them, so putting those
    // back must give the text again, character for character.
    ASSERT_EQ(pieces.size(), 8u);
    std::string joined;
    for (const std::string_view piece : pieces)
        joined += std::string(joined.empty() ? "" : ",") + std::string(piece);
    EXPECT_EQ("[" + joined + "]", many);
}

TEST(StrictJson, TheTapeReaderParsesPaddedTextInPlace) {
    QByteArray text(validSample);
    // Reserves room behind the text, which a parser that reads beyond the end in whole blocks
    // needs in order to work without a copy.
    text.reserve(text.size() + qsizetype(TapeDocument::padding));
    EXPECT_EQ(decodeLarge<Sample>(text).title, "A");
    // Only the length changes, to a text that ends inside the string "x". A reader that went by
    // the buffer and not by the length could still find what was cut off.
    text.chop(7); // the padding now holds the end of the record
    EXPECT_THROW(decodeLarge<Sample>(text), DecodeError);
}

// The library's file is written through the text writer: it must write what
// the tree writer writes, so that the two never disagree about a file.
TEST(StrictJson, TheTextWriterWritesWhatSerializeWrites) {
    const Sample base = decode<Sample>(std::string_view(validSample));
    std::vector<Sample> samples;
    // Strings where two writers could differ: quotes, backslashes and slashes, control characters,
    // text beyond ASCII, and a lone surrogate, which has no valid UTF-8 form.
    const QString titles[] = {
        "plain",
        "quote \" backslash \\ slash /",
        QString::fromUtf8("\x01\x1f\x7f\b\f\n\r\t"),
        QString::fromUtf8("é ü 日本語 😀"),
        QString(QChar(0xD800)) + "lone surrogate",
        "",
    };
    for (const QString& title : titles) {
        Sample s = base;
        s.title = title;
        samples.push_back(s);
    }
    // Covers very small and very large values, where the choice between plain and exponent
    // notation matters, as well as negative zero and the non-finite values.
    const double ratios[] = {0.1,
                             1e21,
                             1e-7,
                             -0.0,
                             5e-324,
                             1.0,
                             123456789012345680.0,
                             -1e300,
                             2.5e-5,
                             1e15,
                             1e16,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (const double ratio : ratios) {
        Sample s = base;
        s.ratio = ratio;
        s.score = ratio; // left out when not finite
        s.note.reset();
        // Adds both ends of int: -1e300 gives the minimum, the others the maximum, as neither -0.0
        // nor NaN is less than 0.
        s.count = ratio < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        samples.push_back(s);
    }
    for (const Sample& s : samples) {
        TextWriter out;
        writeValue<Sample, Codec<Sample>>(out, s);
        EXPECT_EQ(out.text(), serialize(encode(s)));
    }
    // Writing the whole list adds what single records do not show, the brackets and commas between
    // elements.
    TextWriter list;
    writeValue<std::vector<Sample>, Codec<std::vector<Sample>>>(list, samples);
    EXPECT_EQ(list.text(), serialize(encode(samples)));

    // The quotes in the second key check that map keys are escaped like any other string.
    const std::map<QString, QString> headers{{"Referer", "https://a.example/"}, {"X-\"q\"", ""}};
    TextWriter map;
    writeValue<std::map<QString, QString>, Codec<std::map<QString, QString>>>(map, headers);
    EXPECT_EQ(map.text(), serialize(encode(headers)));

    // Invalid UTF-8 is replaced, and non-finite numbers in a kept value
    // become 0, as serialize does both.
    for (const std::string& text : {std::string("a\xFF"
                                                "b"),
                                    std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                                    std::string("\xF4\x90\x80\x80"), std::string("ok \xE2\x82")}) {
        // string takes the bytes directly, as a QString would already have replaced the invalid
        // ones. The texts hold a stray byte, an overlong form, an encoded surrogate, a code point
        // above U+10FFFF and a sequence cut short. The first literal is split so that the b is not
        // read as a further hex digit.
        TextWriter out;
        out.string(text);
        EXPECT_EQ(out.text(), serialize(Value(text))) << testing::PrintToString(text);
    }
    TextWriter raw;
    raw.value(Value::array({std::numeric_limits<double>::quiet_NaN(), 1.5}));
    EXPECT_EQ(raw.text(), "[0,1.5]");
}
