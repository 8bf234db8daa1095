/*
 * Maps a listed video to and from JSON; id and title are required, while the duration may be
 * missing and then stays none.
 */
#include "Models/FeedVideo.h"

namespace orvane {

FeedVideo FeedVideo::fromJson(const json::ObjectReader& reader) {
    return FeedVideo{
        .id = reader.required<QString>("id"),
        .title = reader.required<QString>("title"),
        .duration = reader.optional<double>("duration"),
    };
}

void FeedVideo::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("title", title);
    writer.optional("duration", duration);
}

} // namespace orvane
