/*
 * Maps a followed channel to and from JSON, its videos nested as records of their own; the lists
 * are required even when empty, and only the time of the last check may be absent.
 */
#include "Models/FollowedChannel.h"

namespace orvane {

FollowedChannel FollowedChannel::fromJson(const json::ObjectReader& reader) {
    return FollowedChannel{
        .id = reader.required<QString>("id"),
        .name = reader.required<QString>("name"),
        .videos = reader.required<std::vector<FeedVideo>>("videos"),
        .seen = reader.required<QStringList>("seen"),
        .checked = reader.optional<Date>("checked"),
    };
}

void FollowedChannel::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("name", name);
    writer.set("videos", videos);
    writer.set("seen", seen);
    writer.optional("checked", checked);
}

} // namespace orvane
