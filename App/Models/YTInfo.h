// The engine's "resolve" reply for one video, under the engine's own keys.
// Decoded once and turned into the library's records; never stored. Times
// are seconds since 1970; absent or null keys are none, with no defaults.
#pragma once

#include "Models/Chapter.h"
#include "Models/HeatPoint.h"
#include "Models/YTCaption.h"
#include "Models/YTFormat.h"
#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

struct YTInfo {
    using CaptionFiles = std::map<QString, std::vector<YTCaption>>; // by language key

    QString id;
    QString title;
    std::optional<QString> channel;
    std::optional<QString> uploader;
    std::optional<double> duration; // seconds
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<QString> language;
    std::optional<std::vector<Chapter>> chapters;
    std::optional<std::vector<HeatPoint>> heatmap;
    std::optional<std::vector<YTFormat>> formats;
    std::optional<QString> live_status; // "is_upcoming", "is_live", …
    std::optional<Date> release_timestamp;
    std::optional<QString> channel_id;
    std::optional<QString> channel_url;
    std::optional<QString> uploader_url;
    std::optional<std::int64_t> comment_count;
    std::optional<CaptionFiles> subtitles;
    std::optional<CaptionFiles> automatic_captions;
    std::optional<QString> webpage_url;
    std::optional<QString> extractor_key; // absent or "Youtube": the main site

    static YTInfo fromJson(const json::ObjectReader& reader);
    bool operator==(const YTInfo&) const = default;
};

} // namespace orvane
