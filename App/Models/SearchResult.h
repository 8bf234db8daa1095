// One row of a search, listing, confirmation or page scan; in memory only.
#pragma once

#include "Models/VideoMeta.h"
#include "Platform/Core/Date.h"

#include <QString>
#include <optional>

namespace orvane {

struct SearchResult {
    // The video key of a confirmed row; for an unconfirmed row the main-site
    // id when the link names one, else the link itself.
    QString id;
    QString title;
    QString channel; // empty when the source names none
    std::optional<double> duration;
    std::optional<Date> published;
    std::optional<QString> channelURL;
    bool isLive = false;
    std::optional<QString> page;      // the page of a video not on the main site
    std::optional<QString> thumbnail; // shown only for videos not on the main site
    bool unconfirmed = false;         // still to be confirmed by the engine
    bool maybe = false;               // kept by the page scan though it may be a list

    // Library metadata for the row, when a video is added without resolving.
    VideoMeta meta() const;

    bool operator==(const SearchResult&) const = default;
};

} // namespace orvane
