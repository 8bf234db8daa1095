// The library's organisation record, the whole of collections.json:
// collections, Up Next, offline rules, download requests and declines, and
// followed channels. A default-constructed value is the fresh record.
#pragma once

#include "Models/FollowedChannel.h"
#include "Models/OfflineRules.h"
#include "Models/VideoCollection.h"
#include "Platform/Json/Json.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace orvane {

struct Organization {
    std::vector<VideoCollection> collections; // Watch Later and the user's, in display order
    QStringList upNext;                       // next video first
    OfflineRules rules;
    QStringList requested; // asked to download
    QStringList declined;  // kept out of automatic downloads
    std::optional<std::vector<FollowedChannel>> channels;

    static Organization fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
};

} // namespace orvane
