/*
 * Maps the answer to a request to and from JSON, with the state written as its name from
 * EnumNames.
 */
#include "SyncStatus.h"

namespace orvane::sync {

SyncStatus SyncStatus::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid, UuidCodec>("id"),
        .state = reader.required<State>("state"),
        .title = reader.optional<std::string>("title"),
        .fraction = reader.optional<double, NumberCodec>("fraction"),
        .videos = reader.required<std::vector<std::string>, PlainNameListCodec>("videos"),
        .message = reader.optional<std::string>("message"),
        .updated = reader.required<SyncTime, SyncTimeCodec>("updated"),
    };
}

// A missing title, fraction or message is left out, but videos is written even when empty because
// fromJson requires it. A fraction of 1.0 appears in the file as 1.
void SyncStatus::toJson(json::ObjectWriter& writer) const {
    writer.set<Uuid, UuidCodec>("id", id);
    writer.set("state", state);
    writer.optional("title", title);
    writer.optional<double, NumberCodec>("fraction", fraction);
    writer.set("videos", videos);
    writer.optional("message", message);
    writer.set<SyncTime, SyncTimeCodec>("updated", updated);
}

} // namespace orvane::sync
