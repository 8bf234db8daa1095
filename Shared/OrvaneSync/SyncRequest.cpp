/*
 * Maps a request to and from JSON, with one set of fields serving the four kinds.
 */
#include "SyncRequest.h"

namespace orvane::sync {

// Fields are not matched against kind here: an "add" without "url" still decodes. Code that acts
// on a request must test the optionals its kind needs.
SyncRequest SyncRequest::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid, UuidCodec>("id"),
        .kind = reader.required<Kind>("kind"),
        .url = reader.optional<std::string>("url"),
        .collection = reader.optional<std::string>("collection"),
        .upNext = reader.required<bool>("upNext"),
        .video = reader.optional<std::string, PlainNameCodec>("video"),
        .rules = reader.optional<SyncRules>("rules"),
        .device = reader.required<std::string, PlainNameCodec>("device"),
        .deviceName = reader.required<std::string>("deviceName"),
        .created = reader.required<SyncTime, SyncTimeCodec>("created"),
    };
}

// Optionals without a value leave their key out, while upNext is written for all kinds because
// fromJson requires it.
void SyncRequest::toJson(json::ObjectWriter& writer) const {
    writer.set<Uuid, UuidCodec>("id", id);
    writer.set("kind", kind);
    writer.optional("url", url);
    writer.optional("collection", collection);
    writer.set("upNext", upNext);
    writer.optional("video", video);
    writer.optional("rules", rules);
    writer.set("device", device);
    writer.set("deviceName", deviceName);
    writer.set<SyncTime, SyncTimeCodec>("created", created);
}

} // namespace orvane::sync
