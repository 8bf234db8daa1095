/*
 * Converts a transcript paragraph to and from JSON; the id is stored explicitly rather than worked
 * out again from the paragraph's place in a list.
 */
#include "Models/TranscriptLine.h"

namespace orvane {

TranscriptLine TranscriptLine::fromJson(const json::ObjectReader& reader) {
    return TranscriptLine{
        .id = reader.required<std::int64_t>("id"),
        .start = reader.required<double>("start"),
        .text = reader.required<QString>("text"),
    };
}

void TranscriptLine::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("start", start);
    writer.set("text", text);
}

} // namespace orvane
