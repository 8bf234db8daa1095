// One caption file of the engine's "resolve" reply (decoded only).
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <optional>

namespace orvane {

struct YTCaption {
    QString ext; // "json3", "vtt", …
    QString url;
    std::optional<QString> name;

    static YTCaption fromJson(const json::ObjectReader& reader);
    bool operator==(const YTCaption&) const = default;
};

} // namespace orvane
