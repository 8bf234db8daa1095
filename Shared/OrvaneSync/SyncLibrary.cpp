/*
 * Maps the library summary and its nested collections to and from JSON; SyncLibrary::fromJson
 * hands the collections and rules to the decoders of their own types.
 */
#include "SyncLibrary.h"

#include "SyncCodecs.h"

namespace orvane::sync {

// The initializers must follow the member order of the struct, so a new field goes in the same
// place in both. Video names pass through PlainNameListCodec on the way in.
SyncLibrary::Collection SyncLibrary::Collection::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<std::string>("id"),
        .name = reader.required<std::string>("name"),
        .videos = reader.required<std::vector<std::string>, PlainNameListCodec>("videos"),
    };
}

void SyncLibrary::Collection::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("name", name);
    writer.set("videos", videos);
}

SyncLibrary SyncLibrary::fromJson(const json::ObjectReader& reader) {
    return {
        .upNext = reader.required<std::vector<std::string>, PlainNameListCodec>("upNext"),
        .collections = reader.required<std::vector<Collection>>("collections"),
        .rules = reader.required<SyncRules>("rules"),
        .mac = reader.required<std::string>("mac"),
        .updated = reader.required<SyncTime, SyncTimeCodec>("updated"),
    };
}

// The order of the calls does not show in the file, since SyncIO::encode sorts the keys.
void SyncLibrary::toJson(json::ObjectWriter& writer) const {
    writer.set("upNext", upNext);
    writer.set("collections", collections);
    writer.set("rules", rules);
    writer.set("mac", mac);
    writer.set<SyncTime, SyncTimeCodec>("updated", updated);
}

} // namespace orvane::sync
