/*
 * Maps a caption cue to and from JSON under three keys, all required on reading and all written,
 * so a stored cue reads back.
 */
#include "Models/CaptionCue.h"

namespace orvane {

CaptionCue CaptionCue::fromJson(const json::ObjectReader& reader) {
    return CaptionCue{
        .start = reader.required<double>("start"),
        .end = reader.required<double>("end"),
        .text = reader.required<QString>("text"),
    };
}

void CaptionCue::toJson(json::ObjectWriter& writer) const {
    writer.set("start", start);
    writer.set("end", end);
    writer.set("text", text);
}

} // namespace orvane
