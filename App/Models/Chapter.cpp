/*
 * Maps a chapter to and from JSON; reading requires both times and the title, so a chapter lacking
 * one of these keys does not fit.
 */
#include "Models/Chapter.h"

namespace orvane {

Chapter Chapter::fromJson(const json::ObjectReader& reader) {
    return Chapter{
        .start_time = reader.required<double>("start_time"),
        .end_time = reader.required<double>("end_time"),
        .title = reader.required<QString>("title"),
    };
}

void Chapter::toJson(json::ObjectWriter& writer) const {
    writer.set("start_time", start_time);
    writer.set("end_time", end_time);
    writer.set("title", title);
}

} // namespace orvane
