/*
 * Turns the player's values into a flat list of shapes for a timeline of a given width.
 * TimelineValues::of gathers what is needed from the model and the library, and timelineLayout
 * then works from those values alone. It maps seconds to x with a single linear scale and appends
 * the shapes back to front, so the order of the blocks decides what covers what.
 */
#include "PlayerScreen/TimelineLayout.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"

#include <algorithm>

namespace orvane {

using namespace TimelineGeometry;

TimelineValues TimelineValues::of(const PlayerModel& model, const Library& library) {
    TimelineValues values;
    if (const auto& meta = model.meta()) {
        values.duration = meta->duration;
        values.chapters = meta->chapters;
        values.heatmap = meta->heatmap;
    }
    values.currentTime = model.currentTime();
    values.segments = model.segments();
    values.commentMarks = model.commentMarks();
    // Bookmarks come from the library and not the model, so the list stays empty when no entry is
    // loaded or the library does not know its id.
    if (const auto& id = model.entryID())
        if (const auto entry = library.entry(*id))
            for (const Bookmark& bookmark : entry->bookmarks)
                values.bookmarks.push_back(bookmark.time);
    return values;
}

CanvasColor skipColor(const QString& category) {
    if (category == QLatin1String("sponsor"))
        return CanvasColor::green;
    if (category == QLatin1String("selfpromo"))
        return CanvasColor::yellow;
    if (category == QLatin1String("interaction"))
        return CanvasColor::purple;
    if (category == QLatin1String("intro") || category == QLatin1String("outro"))
        return CanvasColor::cyan;
    return CanvasColor::orange;
}

std::vector<CanvasShape> timelineLayout(const TimelineValues& values, double width,
                                        std::optional<double> hoverX, double grow) {
    // The divisor is kept at 1 or more, so a missing or zero duration cannot divide by zero. With
    // d = 200 and width = 400, t = 50 lands at x = 100.
    const double d = std::max(values.duration.value_or(0), 1.0);
    const auto x = [&](double t) {
        return t / d * width;
    };
    // The bar grows by the same amount above and below, so its middle stays at y = 34: a grow of
    // 1.5 gives top 28.5 and height 11.
    const double top = barTop - grow;
    const double height = barHeight + 2 * grow;
    std::vector<CanvasShape> shapes;

    if (values.duration && !values.heatmap.empty()) {
        QPolygonF outline;
        // The outline starts and ends on the baseline at the two edges, so the polygon closes
        // along the bottom. Each point sits at the middle of its time range, and a value of 1
        // reaches up to y = 8.
        outline << QPointF(0, heatBaseline);
        for (const HeatPoint& point : values.heatmap)
            outline << QPointF(x((point.start_time + point.end_time) / 2),
                               heatBaseline - heatRise * point.value);
        outline << QPointF(width, heatBaseline);
        shapes.push_back({CanvasLayer::heatMap,
                          CanvasShape::Kind::polygon,
                          {},
                          outline,
                          CanvasColor::secondary,
                          0.25});
    }

    std::vector<std::pair<double, double>> spans;
    for (const Chapter& chapter : values.chapters)
        spans.emplace_back(chapter.start_time, chapter.end_time);
    // Without a duration the chapter times have no scale to stand on, so a single span over the
    // whole width replaces them, as it does when there are no chapters.
    if (!values.duration || spans.empty())
        spans = {{0, d}};
    for (const auto& [s, e] : spans) {
        // The 2 pixels taken off the end form the gap before the next chapter, and the minimum of
        // 1 keeps a very short chapter visible. A chapter from x = 100 to x = 150 is drawn 48
        // wide.
        const double segmentWidth = std::max(x(e) - x(s) - 2, 1.0);
        shapes.push_back({CanvasLayer::segment,
                          CanvasShape::Kind::roundedRect,
                          QRectF(x(s), top, segmentWidth, height),
                          {},
                          CanvasColor::secondary,
                          0.3});
        // The played part is cut to this span: a span already passed is filled up to segmentWidth,
        // and one not yet reached gets no shape. In the chapter from x = 100 to x = 150, a
        // position at x = 120 fills 20 pixels, and one at x = 149 or later fills 48, leaving the
        // gap clear.
        const double c = std::min(values.currentTime, e);
        if (s < c) {
            const double played = std::max(std::min(segmentWidth, x(c) - x(s)), 0.0);
            shapes.push_back({CanvasLayer::played,
                              CanvasShape::Kind::roundedRect,
                              QRectF(x(s), top, played, height),
                              {},
                              CanvasColor::red,
                              1});
        }
    }

    // A skip segment is at least 2 pixels wide, so a short one in a long video still shows.
    for (const SkipSegment& segment : values.segments)
        shapes.push_back({CanvasLayer::skip,
                          CanvasShape::Kind::rect,
                          QRectF(x(segment.start), top,
                                 std::max(x(segment.end) - x(segment.start), 2.0), height),
                          {},
                          skipColor(segment.category),
                          0.9});

    for (const double t : values.commentMarks)
        shapes.push_back({CanvasLayer::commentMark,
                          CanvasShape::Kind::rect,
                          QRectF(x(t) - 0.75, 40, 1.5, 5),
                          {},
                          CanvasColor::blue,
                          0.8});

    for (const double t : values.bookmarks) {
        const double at = x(t);
        QPolygonF triangle;
        triangle << QPointF(at - 4, 48) << QPointF(at + 4, 48) << QPointF(at, 41);
        shapes.push_back({CanvasLayer::bookmark,
                          CanvasShape::Kind::polygon,
                          {},
                          triangle,
                          CanvasColor::yellow,
                          1});
    }

    // Centred on the middle of the bar without using grow, so the playhead keeps its place and
    // size while the bar thickens.
    shapes.push_back({CanvasLayer::playhead,
                      CanvasShape::Kind::ellipse,
                      QRectF(x(values.currentTime) - 6, barTop + barHeight / 2 - 6, 12, 12),
                      {},
                      CanvasColor::white,
                      1});

    // hoverX is already in pixels, so it does not go through the time scale.
    if (hoverX)
        shapes.push_back({CanvasLayer::hoverLine,
                          CanvasShape::Kind::rect,
                          QRectF(*hoverX - 0.5, 26, 1, 16),
                          {},
                          CanvasColor::primary,
                          0.6});
    return shapes;
}

} // namespace orvane
