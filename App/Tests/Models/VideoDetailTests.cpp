// Storyboard tiles, comment decoding and the time references in comments.
#include "FixtureFiles.h"
#include "Models/Comment.h"
#include "Models/Storyboard.h"
#include "Platform/Testing/QtPrinters.h"
#include "RecordPrinters.h"

#include <gtest/gtest.h>
#include <limits>

using namespace orvane;
using namespace orvane::json;
using orvane::testing::fixture;

namespace {

// Checks the mapping from a playback time to a storyboard tile, and how comments are decoded and
// searched for time references. The tile tests start from this board or build one by hand: its 25
// tiles per sheet at 2 seconds each make 50 seconds a sheet and 100 in total. They cover clamping
// at both ends, sizes near the integer limit, and boards that must yield no tile. The comment
// tests feed text or JSON through the decoder and times(), and check defaults, error cases and
// positions within the text.
Storyboard twoSheets() {
    return Storyboard{.width = 160,
                      .height = 90,
                      .rows = 5,
                      .columns = 5,
                      .sheets = {"s0", "s1"},
                      .secondsPerTile = 2};
}

} // namespace

TEST(StoryboardTile, FindsTheTileForATime) {
    // A time in seconds, the sheet it falls on, and the top-left corner of the tile in pixels.
    struct Case {
        double t;
        const char* sheet;
        double x, y;
    };
    // Tiles run along the rows. At 13 seconds the index is 13 / 2 = 6, which is row 1, column 1,
    // so the corner is (160, 90). Index 24 is row 4, column 4, at (640, 360).
    const Case cases[] = {
        {0, "s0", 0, 0},         {1.99, "s0", 0, 0},
        {13, "s0", 160, 90},                       // tile 6
        {49.9, "s0", 640, 360},  {50, "s1", 0, 0}, // tile 25 starts the second sheet
        {1000, "s1", 640, 360},                    // past the end: the last sheet's last tile
        {-3, "s0", 0, 0},        {-0.0, "s0", 0, 0},
        {1e300, "s1", 640, 360}, // beyond the integer range
    };
    const Storyboard board = twoSheets();
    for (const Case& c : cases) {
        // Finite times are clamped to tiles 0 to 49. For 1e300 that has to happen before the
        // conversion to an integer, since converting a double that does not fit is undefined
        // behaviour.
        const auto tile = board.tile(c.t);
        ASSERT_TRUE(tile) << c.t;
        EXPECT_EQ(tile->sheet, c.sheet) << c.t;
        EXPECT_EQ(tile->rect, QRectF(c.x, c.y, 160, 90)) << c.t;
    }
}

// The accepted edge of the size check: five tiles of largest / 5 add up to 2 less than the 64-bit
// maximum, so the sheet can still be measured.
TEST(StoryboardTile, TheLargestMeasurableSheetStillHasTiles) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const Storyboard board{.width = largest / 5,
                           .height = largest / 5,
                           .rows = 5,
                           .columns = 5,
                           .sheets = {"s0"},
                           .secondsPerTile = 2};
    const auto last = board.tile(1000);
    ASSERT_TRUE(last);
    // The last tile is row 4, column 4, so both offsets are four tile sizes. The product is formed
    // in integers and rounded once, on conversion to double.
    const double far = static_cast<double>(4 * (largest / 5));
    EXPECT_EQ(last->rect.topLeft(), QPointF(far, far));
}

// Unusable boards give no tile at all, whatever the time. The board is copied afresh before a
// different field is spoiled, so one fault is tested at a time.
TEST(StoryboardTile, NoneWhenThereIsNothingToShow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<const char*, Storyboard>> boards;
    Storyboard b = twoSheets();
    b.secondsPerTile = 0;
    boards.emplace_back("zero seconds per tile", b);
    b.secondsPerTile = -2;
    boards.emplace_back("negative seconds per tile", b);
    b.secondsPerTile = nan;
    boards.emplace_back("NaN seconds per tile", b);
    b = twoSheets();
    b.sheets.clear();
    boards.emplace_back("no sheets", b);
    b = twoSheets();
    b.rows = 0;
    boards.emplace_back("no rows", b);
    b = twoSheets();
    b.columns = -1;
    boards.emplace_back("negative columns", b);
    b = twoSheets();
    // 2^40 times 2^40 is 2^80, far beyond 64 bits, so the tile count must be checked before it is
    // multiplied out.
    b.rows = b.columns = std::int64_t(1) << 40;
    boards.emplace_back("rows times columns overflows", b);
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    b = twoSheets();
    // Tile 0 starts at offset 0 and would fit, yet it too must be refused: the whole row decides,
    // not the tile asked for.
    b.width = largest;
    boards.emplace_back("a row of tiles wider than 64 bits", b);
    b = twoSheets();
    // The fifth tile's top edge, 4 * (largest / 4), still fits, but its bottom edge does not, so
    // checking offsets alone would miss this.
    b.height = largest / 4;
    boards.emplace_back("a column of tiles taller than 64 bits", b);
    b = twoSheets();
    b.width = -160;
    boards.emplace_back("negative tile width", b);
    b = twoSheets();
    b.height = -90;
    boards.emplace_back("negative tile height", b);
    // Tile 0, tile 3 (fourth column), tile 5 (second row), the last tile.
    for (const auto& [name, board] : boards)
        for (const double t : {0.0, 6.0, 10.0, 1000.0})
            EXPECT_FALSE(board.tile(t)) << name << " at " << t;
    // Infinity is refused and not treated as past the end, although the finite 1e300 is clamped to
    // the last tile.
    EXPECT_FALSE(twoSheets().tile(nan));
    EXPECT_FALSE(twoSheets().tile(inf));
    EXPECT_FALSE(twoSheets().tile(-inf));
}

TEST(CommentTimes, FindsTimeReferencesInTextOrder) {
    struct Case {
        const char* text;
        std::vector<double> seconds;
    };
    // The last group needs exactly two digits, but its size is not limited: 1:75 is 60 + 75 = 135
    // seconds. Letters may follow directly, as in 3:07abc. A longer run is rejected whole, so
    // 1:23:456 does not yield 1:23.
    const Case cases[] = {
        {"see 1:02:03 and later 4:05", {3723, 245}},
        {"12:34:56:78", {}},
        {"100:00", {}},
        {"1:2", {}},
        {"at 10:00.", {600}},
        {"3:07abc", {187}},
        {"1:75", {135}},
        {"00:00", {0}},
        {"99:99:99", {99 * 3600 + 99 * 60 + 99}},
        {"x1:23:4", {}},
        {"1:23:456", {}},
        {"(0:30)(1:30)", {30, 90}},
        {"\u0663:\u0660\u0660 is not ASCII", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Comment comment;
        comment.text = QString::fromUtf8(c.text);
        std::vector<double> found;
        for (const auto& ref : comment.times())
            found.push_back(ref.seconds);
        EXPECT_EQ(found, c.seconds) << c.text;
    }
}

// Positions count QString's UTF-16 units. The first reference starts at unit 6 but at byte 8 in
// UTF-8, because two accented letters come before it, so byte offsets would cut out the wrong
// text.
TEST(CommentTimes, RangesPointIntoTheText) {
    Comment comment;
    comment.text = QStringLiteral("Tür à 1:02:03 — und 4:05!");
    const auto refs = comment.times();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(comment.text.mid(refs[0].position, refs[0].length), "1:02:03");
    EXPECT_EQ(comment.text.mid(refs[1].position, refs[1].length), "4:05");
}

TEST(CommentJson, DecodesTheEngineForm) {
    const Comment c = decode<Comment>(fixture("comment.json"));
    EXPECT_EQ(c.id, "UgxKREWxIgDrw8w2e_Z4AaABAg");
    EXPECT_EQ(c.author, "@benchdog");
    EXPECT_EQ(c.likes, 1532);
    EXPECT_EQ(c.posted->toQDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(c.pinned);
    EXPECT_FALSE(c.byCreator);
    EXPECT_EQ(c.times().size(), 2u);
}

// The id is the one key without a default. Null acts like absence, and the missing date stays none
// while the other members get empty, zero or false.
TEST(CommentJson, AbsentOrNullKeysTakeDefaults) {
    const Comment onlyId = decode<Comment>(std::string_view(R"({"id":"c1"})"));
    EXPECT_EQ(onlyId, (Comment{.id = "c1",
                               .text = "",
                               .author = "",
                               .likes = 0,
                               .posted = std::nullopt,
                               .pinned = false,
                               .byCreator = false}));
    Value nulls = fixture("comment.json");
    // Gives both comments the same id, so the comparison rests on the nulled keys.
    nulls["id"] = "c1";
    for (const char* key :
         {"text", "author", "like_count", "timestamp", "is_pinned", "author_is_uploader"})
        nulls[key] = nullptr;
    EXPECT_EQ(decode<Comment>(nulls), onlyId);

    // A timestamp of 0 is a real date and not a missing one. It counts from 1970, unlike the
    // reference seconds the library records store.
    const Comment epoch = decode<Comment>(std::string_view(R"({"id":"c1","timestamp":0})"));
    EXPECT_EQ(epoch.posted->toQDateTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(CommentJson, MissingIdOrMistypedValueFails) {
    EXPECT_THROW(decode<Comment>(std::string_view(R"({"text":"hi"})")), DecodeError);
    for (const char* key :
         {"text", "author", "like_count", "timestamp", "is_pinned", "author_is_uploader"}) {
        Value v = fixture("comment.json");
        // Strings become a number and other values become a string, so the type is wrong in either
        // case. Keys with defaults still refuse a wrong type.
        v[key] = v[key].is_string() ? Value(1) : Value("1");
        EXPECT_THROW(decode<Comment>(v), DecodeError) << key;
    }
    // One bad comment fails the whole reply.
    Value reply = Value::array({fixture("comment.json"), Value::object({{"text", "no id"}})});
    EXPECT_THROW(decode<std::vector<Comment>>(reply), DecodeError);
}
