// A channel the user follows, with its newest listing and the videos seen.
#pragma once

#include "Models/FeedVideo.h"
#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvane {

struct FollowedChannel {
    QString id; // the channel key
    QString name;
    std::vector<FeedVideo> videos; // newest listing, in listing order
    QStringList seen;              // video keys already seen in the listings
    std::optional<Date> checked;   // last fetch of the listing

    static FollowedChannel fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const FollowedChannel&) const = default;
};

} // namespace orvane
