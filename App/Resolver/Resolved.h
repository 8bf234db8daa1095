// Everything a resolution found out about one video: what to show, the one
// stream to play, its captions, seek previews and translation languages,
// whether it is live, and the DASH tracks device copies are made from.
#pragma once

#include "Models/CaptionTrack.h"
#include "Models/Storyboard.h"
#include "Models/StreamRef.h"
#include "Models/VideoMeta.h"
#include "Streams/DASHTrack.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace orvane::Resolver {

struct Resolved {
    VideoMeta meta;
    StreamRef stream;
    std::vector<CaptionTrack> captions;
    std::optional<Storyboard> storyboard;
    QStringList translatable; // caption languages the site translates into, ascending
    bool isLive = false;
    std::vector<DASHTrack> portable; // every DASH track, AV1 included

    // The Cookie and Authorization headers another site's stream needs. They
    // travel with this value to the player and the downloads only: the
    // stream reference (which the library writes to its file) never holds
    // them, and they are never logged.
    std::map<QString, QString> privateHeaders;

    // Every header field a request for stream.url carries.
    std::map<QString, QString> requestHeaders() const {
        std::map<QString, QString> all = stream.headers.value_or(std::map<QString, QString>{});
        for (const auto& [name, value] : privateHeaders)
            all.insert_or_assign(name, value);
        return all;
    }

    bool operator==(const Resolved&) const = default;
};

} // namespace orvane::Resolver
