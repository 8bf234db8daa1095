// A comment on a video as the engine reports it (decoded only), and the time
// references in its text that the player marks and links.
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

struct Comment {
    // A time such as 4:05 or 1:02:03 found in the text: its place in the
    // text (UTF-16 offsets, as QString counts) and the seconds it names.
    struct TimeReference {
        qsizetype position = 0;
        qsizetype length = 0;
        double seconds = 0;
        bool operator==(const TimeReference&) const = default;
    };

    QString id;
    QString text;
    QString author;
    std::int64_t likes = 0;
    std::optional<Date> posted;
    bool pinned = false;
    bool byCreator = false;

    // In text order, never overlapping.
    std::vector<TimeReference> times() const;

    // Engine keys: "like_count", "timestamp" (seconds since 1970), "is_pinned",
    // "author_is_uploader"; only "id" is required.
    static Comment fromJson(const json::ObjectReader& reader);
    bool operator==(const Comment&) const = default;
};

} // namespace orvane
