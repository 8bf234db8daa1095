/*
 * Converts the whole organisation record to and from JSON, handing collections, rules and channels
 * over as typed values rather than flattening their fields here. The order of each list is kept as
 * it stands, since it carries meaning for collections and upNext.
 */
#include "Models/Organization.h"

namespace orvane {

Organization Organization::fromJson(const json::ObjectReader& reader) {
    return Organization{
        .collections = reader.required<std::vector<VideoCollection>>("collections"),
        .upNext = reader.required<QStringList>("upNext"),
        .rules = reader.required<OfflineRules>("rules"),
        .requested = reader.required<QStringList>("requested"),
        .declined = reader.required<QStringList>("declined"),
        .channels = reader.optional<std::vector<FollowedChannel>>("channels"),
    };
}

void Organization::toJson(json::ObjectWriter& writer) const {
    writer.set("collections", collections);
    writer.set("upNext", upNext);
    writer.set("rules", rules);
    writer.set("requested", requested);
    writer.set("declined", declined);
    writer.optional("channels", channels);
}

} // namespace orvane
