// One paragraph of a video's transcript.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>

namespace orvane {

struct TranscriptLine {
    std::int64_t id = 0; // position in the transcript, from 0
    double start = 0;    // seconds
    QString text;

    static TranscriptLine fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const TranscriptLine&) const = default;
};

} // namespace orvane
