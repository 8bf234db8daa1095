// What the ordinary timeline draws, as plain shapes: the heat map, the
// chapter segments with the played part, skip segments, comment ticks,
// bookmark triangles, the playhead and the hover line, in drawing order.
// A pure function of the values read from the player, the width, the
// hover position and the bar's extra half-thickness, so the geometry can
// be checked without painting.
#pragma once

#include "Models/Chapter.h"
#include "Models/HeatPoint.h"
#include "Models/SkipSegment.h"

#include <QPolygonF>
#include <QRectF>
#include <optional>
#include <vector>

namespace orvane {

class Library;
class PlayerModel;

// The named colours the canvas paints with; secondary and primary come
// from the palette, the others are fixed.
enum class CanvasColor {
    secondary,
    primary,
    red,
    green,
    yellow,
    purple,
    cyan,
    orange,
    blue,
    white
};

enum class CanvasLayer {
    heatMap,
    segment,
    played,
    skip,
    commentMark,
    bookmark,
    playhead,
    hoverLine
};

struct CanvasShape {
    enum class Kind {
        polygon,     // points, filled
        roundedRect, // rect with corner radius 2
        rect,
        ellipse, // rect is its bounding box
    };
    CanvasLayer layer = CanvasLayer::segment;
    Kind kind = Kind::rect;
    QRectF rect;
    QPolygonF points;
    CanvasColor color = CanvasColor::secondary;
    double opacity = 1;
};

// The player values the canvas reads.
struct TimelineValues {
    std::optional<double> duration; // none without metadata
    std::vector<Chapter> chapters;
    std::vector<HeatPoint> heatmap;
    double currentTime = 0;
    std::vector<SkipSegment> segments;
    std::vector<double> commentMarks;
    std::vector<double> bookmarks; // the loaded entry's bookmark times

    static TimelineValues of(const PlayerModel& model, const Library& library);
};

namespace TimelineGeometry {
inline constexpr double barTop = 30;
inline constexpr double barHeight = 8;
inline constexpr double grownBy = 1.5; // extra half-thickness while hovered
inline constexpr double cornerRadius = 2;
inline constexpr double heatBaseline = 28;
inline constexpr double heatRise = 20;
} // namespace TimelineGeometry

// The colour a skip segment of the category is drawn in.
CanvasColor skipColor(const QString& category);

std::vector<CanvasShape> timelineLayout(const TimelineValues& values, double width,
                                        std::optional<double> hoverX, double grow);

} // namespace orvane
