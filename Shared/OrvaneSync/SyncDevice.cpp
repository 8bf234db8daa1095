/*
 * Maps a device record to and from a JSON object under the same six keys.
 */
#include "SyncDevice.h"

#include "SyncCodecs.h"

namespace orvane::sync {

// The initialisers must keep the member order of SyncDevice and are evaluated in it, so id is read
// first.
SyncDevice SyncDevice::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<std::string, PlainNameCodec>("id"),
        .name = reader.required<std::string>("name"),
        .kind = reader.required<Kind>("kind"),
        .seen = reader.required<SyncTime, SyncTimeCodec>("seen"),
        .downloaded = reader.required<std::vector<std::string>, PlainNameListCodec>("downloaded"),
        .freeBytes = reader.optional<std::int64_t>("freeBytes"),
    };
}

void SyncDevice::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("name", name);
    writer.set("kind", kind);
    // The codec must match the one in fromJson for the time to read back.
    writer.set<SyncTime, SyncTimeCodec>("seen", seen);
    writer.set("downloaded", downloaded);
    writer.optional("freeBytes", freeBytes);
}

} // namespace orvane::sync
