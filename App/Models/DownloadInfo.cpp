/*
 * Maps a download record to and from JSON with all four keys required, so an unavailable size is
 * stored as 0 and not left out.
 */
#include "Models/DownloadInfo.h"

namespace orvane {

DownloadInfo DownloadInfo::fromJson(const json::ObjectReader& reader) {
    return DownloadInfo{
        .path = reader.required<QString>("path"),
        .quality = reader.required<DownloadQuality>("quality"),
        .bytes = reader.required<std::int64_t>("bytes"),
        .date = reader.required<Date>("date"),
    };
}

void DownloadInfo::toJson(json::ObjectWriter& writer) const {
    writer.set("path", path);
    writer.set("quality", quality);
    writer.set("bytes", bytes);
    writer.set("date", date);
}

} // namespace orvane
