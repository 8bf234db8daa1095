// The record of a finished download, kept on its library entry.
#pragma once

#include "Models/DownloadQuality.h"
#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>

namespace orvane {

struct DownloadInfo {
    QString path; // absolute path of the media file
    DownloadQuality quality = DownloadQuality::compatible;
    std::int64_t bytes = 0; // size when it completed; 0 when unavailable
    Date date;              // when it completed

    static DownloadInfo fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const DownloadInfo&) const = default;
};

} // namespace orvane
