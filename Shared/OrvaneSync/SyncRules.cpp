/*
 * Maps the sync rules to and from JSON, field by field.
 */
#include "SyncRules.h"

#include "SyncCodecs.h"

namespace orvane::sync {

SyncRules SyncRules::fromJson(const json::ObjectReader& reader) {
    return {
        .upNextCount = reader.required<std::int64_t>("upNextCount"),
        .collections = reader.required<std::vector<std::string>>("collections"),
        .removeFinished = reader.required<bool>("removeFinished"),
        .limitGB = reader.required<double, NumberCodec>("limitGB"),
        .acceptLinks = reader.required<bool>("acceptLinks"),
    };
}

// A key added here must also be read in fromJson. SyncIO::encode writes a whole limitGB such as
// 15.0 as 15, so the file may hold an integer there.
void SyncRules::toJson(json::ObjectWriter& writer) const {
    writer.set("upNextCount", upNextCount);
    writer.set("collections", collections);
    writer.set("removeFinished", removeFinished);
    writer.set<double, NumberCodec>("limitGB", limitGB);
    writer.set("acceptLinks", acceptLinks);
}

} // namespace orvane::sync
