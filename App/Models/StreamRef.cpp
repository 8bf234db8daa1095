/*
 * Converts a stream reference to and from JSON, with the address, expiry and HLS flag required and
 * the rest optional.
 */
#include "Models/StreamRef.h"

namespace orvane {

StreamRef StreamRef::fromJson(const json::ObjectReader& reader) {
    return StreamRef{
        .url = reader.required<QString>("url"),
        .expires = reader.required<Date>("expires"),
        .isHLS = reader.required<bool>("isHLS"),
        .dash = reader.optional<std::vector<DASHTrack>>("dash"),
        .direct = reader.optional<bool>("direct"),
        .headers = reader.optional<std::map<QString, QString>>("headers"),
        .needsPrivateHeaders = reader.optional<bool>("needsPrivateHeaders"),
    };
}

// Only the flag needsPrivateHeaders is written, not the private fields themselves, so a reloaded
// reference can still report through isSelfContained that it needs a fresh resolve.
void StreamRef::toJson(json::ObjectWriter& writer) const {
    writer.set("url", url);
    writer.set("expires", expires);
    writer.set("isHLS", isHLS);
    writer.optional("dash", dash);
    writer.optional("direct", direct);
    writer.optional("headers", headers);
    writer.optional("needsPrivateHeaders", needsPrivateHeaders);
}

} // namespace orvane
