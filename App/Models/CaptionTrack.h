// A caption track that can be fetched for a video.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <optional>

namespace orvane {

struct CaptionTrack {
    QString lang;        // language code as the site names it
    QString name;        // display name
    bool isAuto = false; // JSON "auto": speech recognition or machine translation
    QString url;
    std::optional<QString> format; // "vtt" for WebVTT; none for the site's timed-text JSON

    // The identity in lists: "auto-" and the language for automatic tracks.
    QString id() const;

    static CaptionTrack fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const CaptionTrack&) const = default;
};

} // namespace orvane
