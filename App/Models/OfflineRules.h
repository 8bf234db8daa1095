// The rules of automatic downloads; a fresh value holds the defaults.
#pragma once

#include "Models/DownloadQuality.h"
#include "Platform/Json/Json.h"

#include <cstdint>

namespace orvane {

struct OfflineRules {
    std::int64_t upNextCount = 0; // head of Up Next kept downloaded; 0: off
    bool removeFinished = false;
    double limitGB = 20.0; // gigabytes of 10^9 bytes
    DownloadQuality quality = DownloadQuality::compatible;

    static OfflineRules fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const OfflineRules&) const = default;
};

} // namespace orvane
