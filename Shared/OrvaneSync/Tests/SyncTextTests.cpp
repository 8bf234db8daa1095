// The small values of the sync module: record dates, the newest position
// across devices, share choices and links, and the clock and size texts
// (the same in every locale).
#include "OrvaneSync/Clock.h"
#include "OrvaneSync/ShareChoice.h"
#include "OrvaneSync/SyncPositions.h"
#include "OrvaneSync/SyncTime.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane::sync {
namespace {

using namespace std::chrono;

// Each pair is checked in both directions. The -1 case lands on the last millisecond of 1969,
// which arithmetic that rounds toward zero instead of down to the day would get wrong.
TEST(SyncTimeTest, RecordFormRoundTrips) {
    struct Case {
        const char* text;
        long long unixMilliseconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"2026-03-01T10:20:30.456Z", 1772360430456},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T12:00:00.001Z", 1709208000001},
        {"9999-12-31T23:59:59.999Z", 253402300799999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SyncTime time{milliseconds{c.unixMilliseconds}};
        EXPECT_EQ(formatSyncTime(time), c.text);
        EXPECT_EQ(parseSyncTime(c.text), time);
    }
    // distantPast is the lowest time the text form can hold: one millisecond less throws
    // std::out_of_range instead of giving a text.
    EXPECT_EQ(formatSyncTime(distantPast), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(parseSyncTime("0001-01-01T00:00:00.000Z"), distantPast);
    // The fraction may be left out and then counts as zero; when present it needs exactly three
    // digits, as .45Z and .4567Z in the next test show.
    EXPECT_EQ(parseSyncTime("2026-03-01T10:20:30Z"), parseSyncTime("2026-03-01T10:20:30.000Z"));
    EXPECT_THROW(formatSyncTime(distantPast - milliseconds{1}), std::out_of_range);
}

TEST(SyncTimeTest, AnythingElseIsNotADate) {
    // The near misses cover the form (an offset or nothing in place of Z, a space for T) and the
    // ranges: 2025 is no leap year, and hour 24, second 60 and year 0000 are refused. In the last
    // text -00 has the length of a fraction, so a number parser that accepts a sign would let it
    // through.
    for (const char* text : {
             "yesterday",
             "",
             "2026-03-01T10:20:30.456+01:00",
             "2026-03-01T10:20:30+01:00",
             "2026-03-01T10:20:30.456",
             "2026-03-01 10:20:30.456Z",
             "2026-03-01T10:20:30.45Z",
             "2026-03-01T10:20:30.4567Z",
             "2026-03-01T10:20:30.456z",
             "20260301T102030Z",
             "2026-02-30T00:00:00.000Z",
             "2025-02-29T00:00:00.000Z",
             "2026-13-01T00:00:00.000Z",
             "2026-00-01T00:00:00.000Z",
             "2026-01-01T24:00:00.000Z",
             "2026-01-01T00:60:00.000Z",
             "2026-01-01T00:00:60.000Z",
             "0000-01-01T00:00:00.000Z",
             "+2026-01-01T00:00:00Z",
             "2026-01-01T0a:00:00.000Z",
             "2026-01-01T00:00:00.-00Z",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseSyncTime(text), std::nullopt);
        // Decoding must refuse the same texts and quote the input unchanged in its message.
        // ADD_FAILURE is reached only when decode returns without throwing.
        try {
            (void)json::decode<SyncTime, SyncTimeCodec>(json::Parsed(text));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.problem(), std::string("Not a date: ") + text);
        }
    }
}

SyncPositions file(const std::string& device,
                   std::initializer_list<std::pair<const std::string, SyncPosition>> items) {
    // The name is derived from the device ("a" gives "a name"), so an expected ResumePoint shows
    // which file supplied it. The updated time is the same in each file and cannot decide the
    // winner.
    return {.device = device, .name = device + " name", .updated = distantPast, .items = items};
}

TEST(PositionsTest, NewestPositionOfEachVideo) {
    const SyncTime t0 = SyncTime{sys_days{year{2026} / 5 / 1}};
    const SyncPosition early{.position = 10, .finished = false, .at = t0};
    const SyncPosition late{.position = 20, .finished = true, .at = t0 + seconds{1}};
    // Same time as early but another position, so the tie case can tell which entry was kept: 10
    // from the first file, not 30.
    const SyncPosition same{.position = 30, .finished = false, .at = t0};
    // distantPast is the floor a position must be later than, so a video known only from this one
    // gets no entry at all.
    const SyncPosition never{.position = 40, .finished = false, .at = distantPast};

    struct Case {
        const char* name;
        std::vector<SyncPositions> files;
        std::map<std::string, ResumePoint> expected;
    };
    const Case cases[] = {
        {"later wins, later file",
         {file("a", {{"v", early}}), file("b", {{"v", late}})},
         {{"v", {late, "b", "b name"}}}},
        {"later wins, earlier file",
         {file("b", {{"v", late}}), file("a", {{"v", early}})},
         {{"v", {late, "b", "b name"}}}},
        {"equal times: first in the list",
         {file("a", {{"v", early}}), file("b", {{"v", same}})},
         {{"v", {early, "a", "a name"}}}},
        {"reported by one device",
         {file("a", {{"v", early}}), file("b", {{"w", same}})},
         {{"v", {early, "a", "a name"}}, {"w", {same, "b", "b name"}}}},
        {"never later than the distant past", {file("a", {{"v", never}})}, {}},
        {"no files", {}, {}},
        {"files without items", {file("a", {}), file("b", {})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Positions::newest(c.files), c.expected);
    }
}

TEST(ShareChoiceTest, RawValuesAndRecommendation) {
    EXPECT_EQ(share::allCases,
              (std::array{ShareChoice::iCloudLink, ShareChoice::copy, ShareChoice::youtube}));
    for (const ShareChoice choice : share::allCases)
        EXPECT_EQ(share::fromRawValue(share::rawValue(choice)), choice);
    EXPECT_EQ(share::rawValue(ShareChoice::iCloudLink), "iCloudLink");
    EXPECT_EQ(share::fromRawValue("icloudlink"), std::nullopt);
    EXPECT_EQ(share::fromRawValue("Copy"), std::nullopt);
    EXPECT_EQ(share::fromRawValue(""), std::nullopt);

    // The limit of 100'000'000 itself already gives iCloudLink, one less still copy. Zero is a
    // known value and gives copy, unlike nullopt.
    EXPECT_EQ(share::recommended(99'999'999), ShareChoice::copy);
    EXPECT_EQ(share::recommended(0), ShareChoice::copy);
    EXPECT_EQ(share::recommended(100'000'000), ShareChoice::iCloudLink);
    EXPECT_EQ(share::recommended(std::nullopt), ShareChoice::youtube);
}

TEST(ShareChoiceTest, Links) {
    struct Case {
        const char* name;
        std::optional<std::string_view> page;
        std::optional<double> seconds;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A usable page is returned as it is, even with 65 seconds given; otherwise the link is built
    // from the id. The time is cut to whole seconds (65.9 gives t=65) and appears from 5 up, so
    // 4.9 adds nothing, and neither do NaN and infinity.
    const Case cases[] = {
        {"page without the time", "https://vimeo.com/1", 65, "https://vimeo.com/1"},
        {"no time", std::nullopt, std::nullopt, "https://youtu.be/dQw4w9WgXcQ"},
        {"below 5 seconds", std::nullopt, 4.9, "https://youtu.be/dQw4w9WgXcQ"},
        {"5 seconds", std::nullopt, 5, "https://youtu.be/dQw4w9WgXcQ?t=5"},
        {"fraction dropped", std::nullopt, 65.9, "https://youtu.be/dQw4w9WgXcQ?t=65"},
        {"not a number", std::nullopt, nan, "https://youtu.be/dQw4w9WgXcQ"},
        {"infinite", std::nullopt, infinity, "https://youtu.be/dQw4w9WgXcQ"},
        {"page that is no URL", "not a url", 65, "https://youtu.be/dQw4w9WgXcQ?t=65"},
        {"empty page", "", std::nullopt, "https://youtu.be/dQw4w9WgXcQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(share::link("dQw4w9WgXcQ", c.page, c.seconds), c.expected);
    }
    EXPECT_EQ(share::youtubeLink("dQw4w9WgXcQ", 3600), "https://youtu.be/dQw4w9WgXcQ?t=3600");
}

// Runs the body once in the C locale and once in German, whose decimal
// separator is a comma.
template <class Body> void inEveryLocale(Body body) {
    body();
    // With nullptr, setlocale only reports the current locale. The next setlocale call may
    // overwrite the returned storage, hence the copy.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Null means the locale could not be set, and the current one stays in place. The skip returns
    // from this helper after the body has already run once.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    body();
    // The locale belongs to the whole process, so without this later tests would run with the
    // German one.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(ClockTest, ClockTexts) {
    inEveryLocale([] {
        // Rounding comes before the split into units, so 3599.5 becomes 3600 and carries over to
        // 1:00:00. Minutes are padded only behind hours: 7322 is 2 h, 2 min and 2 s, giving
        // 2:02:02.
        const std::pair<double, const char*> cases[] = {
            {0, "0:00"},         {-5, "0:00"},          {-0.4, "0:00"},         {59.4, "0:59"},
            {59.5, "1:00"},      {3599.4, "59:59"},     {3599.5, "1:00:00"},    {7322, "2:02:02"},
            {36000, "10:00:00"}, {360000, "100:00:00"}, {std::nan(""), "0:00"}, {600, "10:00"},
        };
        for (const auto& [seconds, expected] : cases)
            EXPECT_EQ(Clock::string(seconds), expected) << seconds;
    });
}

TEST(ClockTest, SizeTexts) {
    inEveryLocale([] {
        // Below 1'000'000'000 the size is cut to whole megabytes, with 1 as the least, so
        // 999'999'999 stays 999 MB. From there on it is rounded to one decimal, whose separator
        // must stay a point in German too.
        const std::pair<std::int64_t, const char*> cases[] = {
            {0, "1 MB"},
            {-5, "1 MB"},
            {1'999'999, "1 MB"},
            {2'000'000, "2 MB"},
            {999'999'999, "999 MB"},
            {1'000'000'000, "1.0 GB"},
            {1'260'000'000, "1.3 GB"},
            {1'250'000'000, "1.2 GB"}, // printf rounds the binary value, 1.25 is exact: to even
            {123'456'789'012, "123.5 GB"},
        };
        for (const auto& [bytes, expected] : cases)
            EXPECT_EQ(Clock::bytes(bytes), expected) << bytes;
    });
}

} // namespace
} // namespace orvane::sync
