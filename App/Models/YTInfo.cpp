/*
 * Decodes a whole resolve reply, with its chapters, heatmap, formats and caption files, into one
 * value. Nothing is chosen or merged here: channel and uploader, or subtitles and
 * automatic_captions, stay separate for the caller to weigh.
 */
#include "Models/YTInfo.h"

namespace orvane {

// A reply without id or title can't be decoded, while one without formats can. release_timestamp
// needs UnixDateCodec, as the key holds a number of seconds and the field a Date. Initialisers
// keep the order of the fields' declaration.
YTInfo YTInfo::fromJson(const json::ObjectReader& reader) {
    return YTInfo{
        .id = reader.required<QString>("id"),
        .title = reader.required<QString>("title"),
        .channel = reader.optional<QString>("channel"),
        .uploader = reader.optional<QString>("uploader"),
        .duration = reader.optional<double>("duration"),
        .thumbnail = reader.optional<QString>("thumbnail"),
        .description = reader.optional<QString>("description"),
        .language = reader.optional<QString>("language"),
        .chapters = reader.optional<std::vector<Chapter>>("chapters"),
        .heatmap = reader.optional<std::vector<HeatPoint>>("heatmap"),
        .formats = reader.optional<std::vector<YTFormat>>("formats"),
        .live_status = reader.optional<QString>("live_status"),
        .release_timestamp = reader.optional<Date, json::UnixDateCodec>("release_timestamp"),
        .channel_id = reader.optional<QString>("channel_id"),
        .channel_url = reader.optional<QString>("channel_url"),
        .uploader_url = reader.optional<QString>("uploader_url"),
        .comment_count = reader.optional<std::int64_t>("comment_count"),
        .subtitles = reader.optional<CaptionFiles>("subtitles"),
        .automatic_captions = reader.optional<CaptionFiles>("automatic_captions"),
        .webpage_url = reader.optional<QString>("webpage_url"),
        .extractor_key = reader.optional<QString>("extractor_key"),
    };
}

} // namespace orvane
