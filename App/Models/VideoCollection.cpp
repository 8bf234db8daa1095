/*
 * Supplies the built-in Watch Later collection and converts collections to and from JSON, the
 * built-in one in the same form as the user's.
 */
#include "Models/VideoCollection.h"

namespace orvane {

const QUuid& VideoCollection::watchLaterID() {
    // A function-local static is initialised once even with several threads calling, and it lives
    // until the program ends, so the returned reference stays valid.
    static const QUuid id =
        QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return id;
}

VideoCollection VideoCollection::watchLater() {
    return VideoCollection{
        .id = watchLaterID(), .name = watchLaterName(), .videos = {}, .downloadAll = false};
}

VideoCollection VideoCollection::fromJson(const json::ObjectReader& reader) {
    return VideoCollection{
        .id = reader.required<QUuid>("id"),
        .name = reader.required<QString>("name"),
        .videos = reader.required<QStringList>("videos"),
        .downloadAll = reader.required<bool>("downloadAll"),
    };
}

void VideoCollection::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("name", name);
    writer.set("videos", videos);
    writer.set("downloadAll", downloadAll);
}

} // namespace orvane
