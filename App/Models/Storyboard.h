// The storyboard sprite sheets of a video and the tile that previews a time.
#pragma once

#include "Platform/Json/Json.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace orvane {

struct StoryboardTile {
    QString sheet; // URL of the sheet image
    QRectF rect;   // the tile on that sheet, in pixels
    bool operator==(const StoryboardTile&) const = default;
};

struct Storyboard {
    std::int64_t width = 0;   // one tile, pixels
    std::int64_t height = 0;  // one tile, pixels
    std::int64_t rows = 0;    // tile rows per sheet
    std::int64_t columns = 0; // tiles per row
    QStringList sheets;       // sheet URLs in time order
    double secondsPerTile = 0;

    // Tiles run in time order across the sheets, row by row; a time past the
    // last sheet shows its last tile. None when there is nothing to show
    // (no sheets, no positive tile length, a non-finite time, or an
    // impossible geometry: no rows or columns, a negative tile size, or a
    // sheet too large to measure in 64-bit pixels).
    std::optional<StoryboardTile> tile(double seconds) const;

    static Storyboard fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const Storyboard&) const = default;
};

} // namespace orvane
