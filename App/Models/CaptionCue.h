// One timed caption cue, as parsed and as kept in the caption cache.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>

namespace orvane {

struct CaptionCue {
    double start = 0; // first shown, seconds
    double end = 0;   // no longer shown, seconds
    QString text;

    static CaptionCue fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const CaptionCue&) const = default;
};

} // namespace orvane
