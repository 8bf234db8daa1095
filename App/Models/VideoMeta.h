// A video's metadata as of its last resolution.
#pragma once

#include "Models/Chapter.h"
#include "Models/HeatPoint.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <optional>
#include <vector>

namespace orvane {

struct VideoMeta {
    QString id; // the video key
    QString title;
    QString channel;     // channel or uploader name
    double duration = 0; // seconds; 0 when unknown
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<QString> language; // spoken language code
    std::vector<Chapter> chapters;
    std::vector<HeatPoint> heatmap;
    std::optional<QString> channelURL;
    std::optional<QString> page; // the video's own page on a site other than the main one

    // The id is a bare main-site id.
    bool isYouTube() const;

    static VideoMeta fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const VideoMeta&) const = default;
};

} // namespace orvane
