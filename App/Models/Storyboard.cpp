#include "Models/Storyboard.h"

#include <algorithm>
#include <cmath>

namespace orvane {

std::optional<StoryboardTile> Storyboard::tile(double seconds) const {
    if (!(secondsPerTile > 0) || sheets.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    // The sheet's tile count and its extent in pixels must be representable,
    // so that no position computed below can overflow: every tile's edges lie
    // within columns x width by rows x height.
    std::int64_t perSheet = 0;
    std::int64_t sheetWidth = 0;
    std::int64_t sheetHeight = 0;
    if (rows <= 0 || columns <= 0 || width < 0 || height < 0 ||
        __builtin_mul_overflow(rows, columns, &perSheet) ||
        __builtin_mul_overflow(columns, width, &sheetWidth) ||
        __builtin_mul_overflow(rows, height, &sheetHeight))
        return std::nullopt;

    // Clamp far beyond any real sheet count so the conversion stays defined;
    // such a time lands on the last tile anyway.
    constexpr double farTile = 4.0e18;
    const double quotient = seconds / secondsPerTile;
    const std::int64_t index = !(quotient > 0)       ? 0
                               : quotient >= farTile ? static_cast<std::int64_t>(farTile)
                                                     : static_cast<std::int64_t>(quotient);

    const std::int64_t lastSheet = sheets.size() - 1;
    const std::int64_t sheet = std::min(index / perSheet, lastSheet);
    const std::int64_t n = std::min(index - sheet * perSheet, perSheet - 1);
    const std::int64_t column = n % columns;
    const std::int64_t row = n / columns;
    return StoryboardTile{
        .sheet = sheets.at(sheet),
        .rect = QRectF(static_cast<double>(column * width), static_cast<double>(row * height),
                       static_cast<double>(width), static_cast<double>(height)),
    };
}

Storyboard Storyboard::fromJson(const json::ObjectReader& reader) {
    return Storyboard{
        .width = reader.required<std::int64_t>("width"),
        .height = reader.required<std::int64_t>("height"),
        .rows = reader.required<std::int64_t>("rows"),
        .columns = reader.required<std::int64_t>("columns"),
        .sheets = reader.required<QStringList>("sheets"),
        .secondsPerTile = reader.required<double>("secondsPerTile"),
    };
}

void Storyboard::toJson(json::ObjectWriter& writer) const {
    writer.set("width", width);
    writer.set("height", height);
    writer.set("rows", rows);
    writer.set("columns", columns);
    writer.set("sheets", sheets);
    writer.set("secondsPerTile", secondsPerTile);
}

} // namespace orvane
