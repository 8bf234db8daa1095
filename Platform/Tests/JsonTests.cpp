#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvane;
using namespace orvane::json;

namespace {

enum class Kind { video, playlist };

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
        w.optional("note", note);
        w.optional("score", score);
        w.set("id", id);
        w.set("added", added);
        w.set("kind", kind);
        w.set("tags", tags);
    }
};

constexpr const char* validSample = R"({"title":"A","count":3,"ratio":0.5,"note":"n","score":2.5,)"
                                    R"("id":"0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162","added":700000000.25,)"
                                    R"("kind":"playlist","tags":["x","y"]})";

Value sampleWith(const char* key, Value value) {
    Value v = parse(std::string_view(validSample));
    if (value.is_discarded())
        v.erase(key);
    else
        v[key] = std::move(value);
    return v;
}

} // namespace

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
    EXPECT_EQ(serialize(encode(s)), validSample);
}

struct DecodeCase {
    const char* name;
    const char* key;
    Value value; // discarded: remove the key
    bool decodes;
    const char* problem; // expected part of the message when it fails
};

class StrictJsonDecode : public ::testing::TestWithParam<DecodeCase> {};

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

TEST(StrictJson, ArrayElementErrorsNameTheirIndex) {
    try {
        decode<Sample>(sampleWith("tags", Value::array({"a", 1})));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "$.tags[1]");
    }
}

TEST(StrictJson, UnknownKeysAreDroppedOnWrite) {
    const Sample s = decode<Sample>(sampleWith("extra", "ignored"));
    EXPECT_FALSE(encode(s).contains("extra"));
}

TEST(StrictJson, WritesUuidsUpperCase) {
    const Sample s = decode<Sample>(sampleWith("id", "0f8a2c1e-5b7d-4e7a-9c3b-1d2e3f405162"));
    EXPECT_EQ(encode(s)["id"], "0F8A2C1E-5B7D-4E7A-9C3B-1D2E3F405162");
}

TEST(StrictJson, NonFiniteNumbersNeverReachTheText) {
    Sample s = decode<Sample>(std::string_view(validSample));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        s.ratio = bad;
        s.score = bad;
        s.added = Date::fromReferenceSeconds(bad);
        const std::string text = serialize(encode(s));
        const Value back = parse(text);
        EXPECT_EQ(back["ratio"], 0) << text;
        EXPECT_FALSE(back.contains("score")) << text;
        EXPECT_EQ(back["added"], 0) << text;
        EXPECT_NO_THROW(decode<Sample>(back));
    }
    // Also inside a raw value written as it is.
    Value raw = Value::array({std::numeric_limits<double>::quiet_NaN(), 1.5});
    EXPECT_EQ(serialize(raw), "[0,1.5]");
}

TEST(StrictJson, OptionalNoneIsLeftOut) {
    Sample s = decode<Sample>(sampleWith("note", nullptr));
    s.score.reset();
    const Value v = encode(s);
    EXPECT_FALSE(v.contains("note"));
    EXPECT_FALSE(v.contains("score"));
}

TEST(StrictJson, MalformedTextAndNonObjectsFail) {
    EXPECT_THROW(decode<Sample>(std::string_view("{\"title\":")), DecodeError);
    EXPECT_THROW(decode<Sample>(std::string_view("[]")), DecodeError);
    EXPECT_THROW(decode<std::vector<Sample>>(std::string_view("{}")), DecodeError);
}

TEST(StrictJson, DateForms) {
    const Date d = Date::fromUnixSeconds(1714558830.123);
    EXPECT_EQ(d.iso8601(), "2024-05-01T10:20:30.123Z");
    EXPECT_EQ((decode<Date, Iso8601DateCodec>(Value("2024-05-01T10:20:30.123Z")).unixSeconds()),
              1714558830.123);
    EXPECT_THROW((decode<Date, Iso8601DateCodec>(Value("yesterday"))), DecodeError);
    EXPECT_DOUBLE_EQ((decode<Date, UnixDateCodec>(Value(978307200)).secondsSinceReferenceDate()), 0);
    EXPECT_EQ((encode<Date, UnixDateCodec>(Date::fromReferenceSeconds(0))), 978307200.0);
}

TEST(StrictJson, UrlsMustBeValid) {
    EXPECT_EQ(decode<QUrl>(Value("https://example.com/a?b=c")).host(), "example.com");
    EXPECT_THROW(decode<QUrl>(Value("")), DecodeError);
    EXPECT_THROW(decode<QUrl>(Value("http://exa mple.com/")), DecodeError);
}
