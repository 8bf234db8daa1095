/*
 * Converts a heat-map span to and from JSON under the same three keys both ways, without checking
 * that end_time follows start_time or limiting value.
 */
#include "Models/HeatPoint.h"

namespace orvane {

HeatPoint HeatPoint::fromJson(const json::ObjectReader& reader) {
    return HeatPoint{
        .start_time = reader.required<double>("start_time"),
        .end_time = reader.required<double>("end_time"),
        .value = reader.required<double>("value"),
    };
}

void HeatPoint::toJson(json::ObjectWriter& writer) const {
    writer.set("start_time", start_time);
    writer.set("end_time", end_time);
    writer.set("value", value);
}

} // namespace orvane
