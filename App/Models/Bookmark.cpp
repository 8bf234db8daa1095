/*
 * Creates bookmarks with a random id and maps them to and from JSON; all three keys are required
 * on reading, so an empty note is written too.
 */
#include "Models/Bookmark.h"

#include <utility>

namespace orvane {

Bookmark Bookmark::create(double time, QString note) {
    return Bookmark{.id = QUuid::createUuid(), .time = time, .note = std::move(note)};
}

Bookmark Bookmark::fromJson(const json::ObjectReader& reader) {
    return Bookmark{
        .id = reader.required<QUuid>("id"),
        .time = reader.required<double>("time"),
        .note = reader.required<QString>("note"),
    };
}

void Bookmark::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("time", time);
    writer.set("note", note);
}

} // namespace orvane
