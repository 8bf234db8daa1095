// One video of a followed channel's newest listing.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <optional>

namespace orvane {

struct FeedVideo {
    QString id; // the video key
    QString title;
    std::optional<double> duration; // seconds

    static FeedVideo fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const FeedVideo&) const = default;
};

} // namespace orvane
