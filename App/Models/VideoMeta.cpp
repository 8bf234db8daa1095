/*
 * Converts video metadata to and from JSON and tells main-site videos from others by their id.
 */
#include "Models/VideoMeta.h"

#include "Models/VideoKey.h"

namespace orvane {

// Judges the shape of the id alone; page and channelURL play no part.
bool VideoMeta::isYouTube() const {
    return VideoKey::isYouTube(id);
}

// A video without chapters or a heat map still needs both keys, because they are read as required;
// toJson meets this by writing the vectors even when they are empty. The duration is required too,
// with 0 standing for unknown in metadata made from a search row.
VideoMeta VideoMeta::fromJson(const json::ObjectReader& reader) {
    return VideoMeta{
        .id = reader.required<QString>("id"),
        .title = reader.required<QString>("title"),
        .channel = reader.required<QString>("channel"),
        .duration = reader.required<double>("duration"),
        .thumbnail = reader.optional<QString>("thumbnail"),
        .description = reader.optional<QString>("description"),
        .language = reader.optional<QString>("language"),
        .chapters = reader.required<std::vector<Chapter>>("chapters"),
        .heatmap = reader.required<std::vector<HeatPoint>>("heatmap"),
        .channelURL = reader.optional<QString>("channelURL"),
        .page = reader.optional<QString>("page"),
    };
}

void VideoMeta::toJson(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("title", title);
    writer.set("channel", channel);
    writer.set("duration", duration);
    writer.optional("thumbnail", thumbnail);
    writer.optional("description", description);
    writer.optional("language", language);
    writer.set("chapters", chapters);
    writer.set("heatmap", heatmap);
    writer.optional("channelURL", channelURL);
    writer.optional("page", page);
}

} // namespace orvane
