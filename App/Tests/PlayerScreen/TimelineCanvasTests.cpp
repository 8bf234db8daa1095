// The timeline canvas: its layout as shapes (segments and gaps, minimum
// widths, the played part, skip colours, comment ticks, bookmarks, the
// playhead, the grown bar against the fixed marks) and a few pixels of a
// painted canvas.
#include "Models/Bookmark.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "PlayerScreen/TimelineLayout.h"
#include "ScreenFixture.h"
#include "TaskOutcome.h"

#include <QImage>

namespace orvane::testing {
namespace {

// Keeps the order of the shapes and gives an empty list when the layer was not drawn, so a test
// can expect either.
std::vector<CanvasShape> layer(const std::vector<CanvasShape>& shapes, CanvasLayer kind) {
    std::vector<CanvasShape> found;
    for (const CanvasShape& shape : shapes)
        if (shape.layer == kind)
            found.push_back(shape);
    return found;
}

std::vector<QRectF> rects(const std::vector<CanvasShape>& shapes, CanvasLayer kind) {
    std::vector<QRectF> found;
    for (const CanvasShape& shape : layer(shapes, kind))
        found.push_back(shape.rect);
    return found;
}

Chapter chapter(double start, double end) {
    return Chapter{start, end, QStringLiteral("c")};
}

// The chapters are taken by value and moved in, so a test can pass a temporary list.
TimelineValues video(double duration, std::vector<Chapter> chapters = {}, double at = 0) {
    TimelineValues values;
    values.duration = duration;
    values.chapters = std::move(chapters);
    values.currentTime = at;
    return values;
}

// A segment starts at start / duration * width and is 2 shorter than its share, but at least 1
// wide. With 30 s over 300, the chapter from 0 to 10 has a share of 100 and is drawn 98 wide; the
// next starts at 100.
TEST(TimelineLayout, ChapterSegmentsLeaveGapsAndKeepAMinimumWidth) {
    struct Case {
        const char* name;
        TimelineValues values;
        double width;
        std::vector<QRectF> segments;
    };
    // The duration is left unset, and the layout then treats the time range as 0 to 1, so a single
    // segment of 200 - 2 = 198 comes out.
    TimelineValues none;
    none.currentTime = 0;
    const Case cases[] = {
        {"no chapters: one segment 2 short of the end", video(30), 300, {{0, 30, 298, 8}}},
        {"two chapters of 10 and 20 s",
         video(30, {chapter(0, 10), chapter(10, 30)}),
         300,
         {{0, 30, 98, 8}, {100, 30, 198, 8}}},
        {"a chapter under 3 points is still 1 wide",
         video(1000, {chapter(0, 2), chapter(2, 1000)}),
         300,
         {{0, 30, 1, 8}, {0.6, 30, 297.4, 8}}},
        {"no metadata: 0…1 across the width", none, 200, {{0, 30, 198, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QRectF compares with a small tolerance, so computed values such as 297.4 match in spite
        // of rounding.
        EXPECT_EQ(rects(timelineLayout(c.values, c.width, std::nullopt, 0), CanvasLayer::segment),
                  c.segments);
    }
}

TEST(TimelineLayout, ThePlayedPartIsRedUpToThePositionWithinEachChapter) {
    struct Case {
        double at;
        std::vector<QRectF> played;
    };
    // At 5 s the position is 5 / 30 * 300 = 50. At 15 s it is 150, so the second chapter, which
    // starts at 100, is red for 50. At 45 s each chapter is red to its own end, and the gap
    // between them stays.
    const Case cases[] = {
        {0, {}},                                   // nothing played yet
        {5, {{0, 30, 50, 8}}},                     // half the first chapter
        {15, {{0, 30, 98, 8}, {100, 30, 50, 8}}},  // the first one whole
        {45, {{0, 30, 98, 8}, {100, 30, 198, 8}}}, // past the end: all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const auto shapes =
            timelineLayout(video(30, {chapter(0, 10), chapter(10, 30)}, c.at), 300, {}, 0);
        EXPECT_EQ(rects(shapes, CanvasLayer::played), c.played);
        for (const CanvasShape& shape : layer(shapes, CanvasLayer::played))
            EXPECT_EQ(shape.color, CanvasColor::red);
    }
    // The playhead past the end is drawn past the bar's end.
    const auto beyond = timelineLayout(video(30, {}, 45), 300, {}, 0);
    // The position is 45 / 30 * 300 = 450 and the playhead is 12 wide around it, hence 444. Unlike
    // the played part it is not clipped to the bar.
    EXPECT_EQ(rects(beyond, CanvasLayer::playhead), std::vector<QRectF>{QRectF(444, 28, 12, 12)});
}

TEST(TimelineLayout, SkipSegmentsAreColouredByExactCategoryAndAtLeastTwoWide) {
    struct Case {
        QString category;
        CanvasColor color;
    };
    // Matching is exact, upper and lower case included: "Sponsor" falls to orange like a category
    // that is not known.
    const Case cases[] = {
        {"sponsor", CanvasColor::green},      {"selfpromo", CanvasColor::yellow},
        {"interaction", CanvasColor::purple}, {"intro", CanvasColor::cyan},
        {"outro", CanvasColor::cyan},         {"music_offtopic", CanvasColor::orange},
        {"Sponsor", CanvasColor::orange},     {"", CanvasColor::orange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        TimelineValues values = video(100);
        values.segments = {SkipSegment{QStringLiteral("a"), 10, 30, c.category}};
        const auto shapes = layer(timelineLayout(values, 500, {}, 0), CanvasLayer::skip);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].color, c.color);
        EXPECT_DOUBLE_EQ(shapes[0].opacity, 0.9);
        // 10 to 30 s of 100 over a width of 500 gives x = 50 and a width of 100. No gap is taken
        // off, unlike with chapters.
        EXPECT_EQ(shapes[0].rect, QRectF(50, 30, 100, 8));
    }
    // One second of 1000 over 500 would be half a unit wide, so the minimum of 2 applies.
    TimelineValues brief = video(1000);
    brief.segments = {SkipSegment{QStringLiteral("b"), 100, 101, QStringLiteral("sponsor")}};
    EXPECT_EQ(rects(timelineLayout(brief, 500, {}, 0), CanvasLayer::skip),
              std::vector<QRectF>{QRectF(50, 30, 2, 8)});
}

TEST(TimelineLayout, TheGrownBarSpansItsNewHeightWhileTheMarksKeepTheirPlaces) {
    TimelineValues values = video(100, {chapter(0, 50), chapter(50, 100)}, 60);
    values.segments = {SkipSegment{QStringLiteral("a"), 10, 20, QStringLiteral("intro")}};
    values.commentMarks = {25};
    values.bookmarks = {75};
    // The bar grows by this much at the top and at the bottom: 1.5 turns 30 to 38 into 28.5 to
    // 39.5. The marks are compared with the same numbers in both rounds, so they must not depend
    // on it.
    for (const double grow : {0.0, 1.5}) {
        SCOPED_TRACE(grow);
        const auto shapes = timelineLayout(values, 400, 200.0, grow);
        for (const CanvasLayer bar : {CanvasLayer::segment, CanvasLayer::played, CanvasLayer::skip})
            for (const QRectF& rect : rects(shapes, bar)) {
                EXPECT_DOUBLE_EQ(rect.top(), 30 - grow);
                // QRectF::bottom() is top plus height, without the 1 that QRect takes off.
                EXPECT_DOUBLE_EQ(rect.bottom(), 38 + grow);
            }
        // 25 of 100 s over 400 is x = 100, and a tick 1.5 wide centred there starts at 99.25. The
        // bookmark's tip, the playhead and the hover line are centred in the same way on 300, 240
        // and 200.
        EXPECT_EQ(rects(shapes, CanvasLayer::commentMark),
                  std::vector<QRectF>{QRectF(99.25, 40, 1.5, 5)});
        const auto marks = layer(shapes, CanvasLayer::bookmark);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].points,
                  QPolygonF({QPointF(296, 48), QPointF(304, 48), QPointF(300, 41)}));
        EXPECT_EQ(marks[0].color, CanvasColor::yellow);
        EXPECT_EQ(rects(shapes, CanvasLayer::playhead),
                  std::vector<QRectF>{QRectF(234, 28, 12, 12)});
        EXPECT_EQ(rects(shapes, CanvasLayer::hoverLine),
                  std::vector<QRectF>{QRectF(199.5, 26, 1, 16)});
    }
}

TEST(TimelineLayout, LayersComeInDrawingOrderAndTheHeatMapOnlyWithMetadata) {
    TimelineValues values = video(100, {}, 10);
    // Each heat point is placed at the middle of its span: 40 to 60 s gives 50 s, or x = 200 of
    // 400, and 90 to 100 s gives x = 380. The outline also starts and ends on the baseline at both
    // edges.
    values.heatmap = {HeatPoint{40, 60, 1}, HeatPoint{90, 100, 0}};
    values.segments = {SkipSegment{QStringLiteral("a"), 10, 20, QStringLiteral("intro")}};
    values.commentMarks = {25};
    values.bookmarks = {75};
    const auto shapes = timelineLayout(values, 400, 100.0, 0);
    std::vector<CanvasLayer> order;
    for (const CanvasShape& shape : shapes)
        order.push_back(shape.layer);
    // The order matters because later shapes cover earlier ones: the playhead has to come after
    // the bar and its colours.
    EXPECT_EQ(order, (std::vector<CanvasLayer>{CanvasLayer::heatMap, CanvasLayer::segment,
                                               CanvasLayer::played, CanvasLayer::skip,
                                               CanvasLayer::commentMark, CanvasLayer::bookmark,
                                               CanvasLayer::playhead, CanvasLayer::hoverLine}));
    // A peak of 1 in the middle reaches y 8; 0 lies on the baseline 28.
    EXPECT_EQ(shapes[0].points,
              QPolygonF({QPointF(0, 28), QPointF(200, 8), QPointF(380, 28), QPointF(400, 28)}));

    // Without metadata: one segment, no heat map, no hover line unhovered.
    TimelineValues bare;
    // The heat points are handed over although there is no duration, so their absence below comes
    // from the layout and not from missing input.
    bare.heatmap = values.heatmap;
    const auto plain = timelineLayout(bare, 400, std::nullopt, 0);
    order.clear();
    for (const CanvasShape& shape : plain)
        order.push_back(shape.layer);
    EXPECT_EQ(order, (std::vector<CanvasLayer>{CanvasLayer::segment, CanvasLayer::playhead}));
}

// The canvas reads its values from the model and needs the fixture; the layout tests above do
// without it, since timelineLayout() gets its input as arguments.
class TimelineCanvasTest : public ScreenFixture {};

TEST_F(TimelineCanvasTest, ThePaintedCanvasShowsTheModelsValues) {
    VideoMeta meta = video(QStringLiteral("canvasVide0"), 100);
    meta.chapters = {Chapter{0, 50, QStringLiteral("One")},
                     Chapter{50, 100, QStringLiteral("Two")}};
    open(meta);
    // The bookmark at 80 of 100 s lands at x = 320 on a canvas 400 wide, where the yellow pixel is
    // looked for below.
    library->update(meta.id, true, [](LibraryEntry& entry) {
        entry.bookmarks = {Bookmark::create(80, QString())};
    });
    fake->tick(25);
    settle();
    TimelineCanvas canvas(*env);
    canvas.resize(400, 54);
    const auto shapes = canvas.layout();
    // The position of 25 s is x = 100, half of the first chapter's share of 200.
    EXPECT_EQ(rects(shapes, CanvasLayer::played), std::vector<QRectF>{QRectF(0, 30, 100, 8)});
    EXPECT_EQ(layer(shapes, CanvasLayer::bookmark).size(), 1u);

    const QImage picture = canvas.grab().toImage();
    // Allows a difference of less than 30 in each channel, so blending at edges does not fail the
    // test while red, white and yellow stay distinct.
    const auto near = [](QColor actual, QColor expected) {
        return std::abs(actual.red() - expected.red()) < 30 &&
               std::abs(actual.green() - expected.green()) < 30 &&
               std::abs(actual.blue() - expected.blue()) < 30;
    };
    // Red played part, the white playhead at 100, the yellow bookmark.
    EXPECT_TRUE(near(picture.pixelColor(50, 34), canvasColor(CanvasColor::red, canvas.palette())))
        << picture.pixelColor(50, 34).name().toStdString();
    // y = 34 is the middle of the bar, which runs from 30 to 38, and x = 100 is the playhead's
    // centre, so the sample stays clear of its edge.
    EXPECT_TRUE(near(picture.pixelColor(100, 34), Qt::white))
        << picture.pixelColor(100, 34).name().toStdString();
    EXPECT_TRUE(
        near(picture.pixelColor(320, 46), canvasColor(CanvasColor::yellow, canvas.palette())))
        << picture.pixelColor(320, 46).name().toStdString();
    // The unplayed bar is not red.
    EXPECT_FALSE(
        near(picture.pixelColor(250, 34), canvasColor(CanvasColor::red, canvas.palette())));
}

TEST_F(TimelineCanvasTest, HoverGrowsTheBarWithASpringOrAtOnceWithoutAnimations) {
    TimelineCanvas canvas(*env);
    canvas.resize(400, 54);
    canvas.setHoverX(100.0);
    // No events have run since the hover began, so the spring cannot have arrived yet.
    EXPECT_LT(canvas.grow(), TimelineGeometry::grownBy);
    // The comparison is exact: the spring has to end on the very value, not just close to it.
    ASSERT_TRUE(waitUntil([&] { return canvas.grow() == TimelineGeometry::grownBy; }));
    canvas.setHoverX(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return canvas.grow() == 0; }));

    // Replaced after the canvas was made, so the canvas must ask at the time of the hover and not
    // keep an earlier answer.
    env->reduceMotion = [] {
        return true;
    };
    canvas.setHoverX(120.0);
    // Read without waiting, because with reduced motion the new height has to be set within the
    // call.
    EXPECT_EQ(canvas.grow(), TimelineGeometry::grownBy);
    canvas.setHoverX(std::nullopt);
    EXPECT_EQ(canvas.grow(), 0);
}

} // namespace
} // namespace orvane::testing
