// How to play a video: the address handed to the player and what it needs.
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"
#include "Streams/DASHTrack.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

struct StreamRef {
    // An HLS playlist, a progressive file, or the synthetic DASH master
    // playlist in the orvane-dash scheme.
    QString url;
    Date expires;
    bool isHLS = false;                         // also true for the synthetic DASH playlist
    std::optional<std::vector<DASHTrack>> dash; // only with the synthetic playlist
    std::optional<bool> direct;                 // another site's stream, played unchanged
    // Request header fields every request for url carries; none rather than empty.
    std::optional<std::map<QString, QString>> headers;
    // The stream also needs request fields that are never stored (cookies,
    // authorization): a stored copy of it cannot be fetched, only a fresh
    // resolve can. Only true counts.
    std::optional<bool> needsPrivateHeaders;

    // Whether the stored reference alone can fetch the stream.
    bool isSelfContained() const { return !needsPrivateHeaders.value_or(false); }

    static StreamRef fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const StreamRef&) const = default;
};

} // namespace orvane
