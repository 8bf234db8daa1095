/*
 * Turns a video record and its chapter marks into JSON and back, with one reader and one writer
 * for each type. A type's two functions use the same keys and the same codecs, so a new field has
 * to go into both, or it is lost on the next write.
 */
#include "SyncVideo.h"

#include "SyncCodecs.h"

namespace orvane::sync {

SyncChapter SyncChapter::fromJson(const json::ObjectReader& reader) {
    return {
        .start = reader.required<double, NumberCodec>("start"),
        .title = reader.required<std::string>("title"),
    };
}

void SyncChapter::toJson(json::ObjectWriter& writer) const {
    writer.set<double, NumberCodec>("start", start);
    writer.set("title", title);
}

// An absent or null required key fails the whole record; height and page become none instead. The
// plain name codec refuses an id or file such as "../x.mp4", since both name files.
SyncVideo SyncVideo::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<std::string, PlainNameCodec>("id"),
        .title = reader.required<std::string>("title"),
        .channel = reader.required<std::string>("channel"),
        .duration = reader.required<double, NumberCodec>("duration"),
        .chapters = reader.required<std::vector<SyncChapter>>("chapters"),
        .file = reader.required<std::string, PlainNameCodec>("file"),
        .bytes = reader.required<std::int64_t>("bytes"),
        .codec = reader.required<std::string>("codec"),
        .height = reader.optional<std::int64_t>("height"),
        .added = reader.required<SyncTime, SyncTimeCodec>("added"),
        .reason = reader.required<std::string>("reason"),
        .page = reader.optional<std::string>("page"),
    };
}

// A height or page that is none leaves its key out; null is not written.
void SyncVideo::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("title", title);
    writer.set("channel", channel);
    writer.set<double, NumberCodec>("duration", duration);
    writer.set("chapters", chapters);
    writer.set("file", file);
    writer.set("bytes", bytes);
    writer.set("codec", codec);
    writer.optional("height", height);
    writer.set<SyncTime, SyncTimeCodec>("added", added);
    writer.set("reason", reason);
    writer.optional("page", page);
}

} // namespace orvane::sync
