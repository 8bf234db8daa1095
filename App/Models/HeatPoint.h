// One span of the audience-retention heat map, under the engine's own names.
#pragma once

#include "Platform/Json/Json.h"

namespace orvane {

struct HeatPoint {
    double start_time = 0; // seconds
    double end_time = 0;   // seconds
    double value = 0;      // the site's relative audience value

    static HeatPoint fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const HeatPoint&) const = default;
};

} // namespace orvane
