// What the player is asked to open: an address and the header fields every
// request for it carries. A value, so that the download manager can build
// the same thing the player gets.
#pragma once

#include <QString>
#include <QUrl>
#include <map>
#include <optional>

namespace orvane {

struct PlayerAsset {
    QUrl url;
    // None rather than an empty map.
    std::optional<std::map<QString, QString>> headers;

    bool operator==(const PlayerAsset&) const = default;
};

} // namespace orvane
