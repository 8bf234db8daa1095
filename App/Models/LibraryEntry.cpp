/*
 * Builds new library entries and carries them to and from JSON. The reader and the writer mirror
 * each other: a field read with required is written with set, and one read with optional is
 * written with optional. A key changed on one side has to change on the other, or entries no
 * longer survive a save and reload.
 */
#include "Models/LibraryEntry.h"

#include <utility>

namespace orvane {

// The id is not compared with meta.id, so keeping the two equal is up to the caller.
LibraryEntry LibraryEntry::create(QString id, VideoMeta meta, Date now) {
    LibraryEntry entry;
    entry.id = std::move(id);
    entry.meta = std::move(meta);
    entry.lastWatched = now;
    return entry;
}

// Designated initializers must follow the order in which the members are declared, so a new field
// goes in the same place here as in the struct.
LibraryEntry LibraryEntry::fromJson(const json::ObjectReader& reader) {
    return LibraryEntry{
        .id = reader.required<QString>("id"),
        .meta = reader.required<VideoMeta>("meta"),
        .position = reader.required<double>("position"),
        .lastWatched = reader.required<Date>("lastWatched"),
        .finished = reader.required<bool>("finished"),
        .bookmarks = reader.required<std::vector<Bookmark>>("bookmarks"),
        .stream = reader.optional<StreamRef>("stream"),
        .download = reader.optional<DownloadInfo>("download"),
        .captions = reader.optional<std::vector<CaptionTrack>>("captions"),
        .added = reader.optional<Date>("added"),
        .unstarted = reader.optional<bool>("unstarted"),
        .finishedAt = reader.optional<Date>("finishedAt"),
        .storyboard = reader.optional<Storyboard>("storyboard"),
        .translatable = reader.optional<QStringList>("translatable"),
        .live = reader.optional<bool>("live"),
    };
}

void LibraryEntry::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("meta", meta);
    writer.set("position", position);
    writer.set("lastWatched", lastWatched);
    writer.set("finished", finished);
    writer.set("bookmarks", bookmarks);
    writer.optional("stream", stream);
    writer.optional("download", download);
    writer.optional("captions", captions);
    writer.optional("added", added);
    writer.optional("unstarted", unstarted);
    writer.optional("finishedAt", finishedAt);
    writer.optional("storyboard", storyboard);
    writer.optional("translatable", translatable);
    writer.optional("live", live);
}

} // namespace orvane
