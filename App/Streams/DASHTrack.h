// One separate DASH video or audio representation of a video, as the stream
// reference keeps it in the library file and the DASH loader serves it.
//
// Header-only: the library records hold these tracks, while the track
// selection here reads the engine's format records, so keeping this record
// free of a library of its own avoids a dependency cycle between the two.
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

struct DASHTrack {
    QString id;                         // the engine's format id; names the media playlist
    QString url;                        // already carries a query; ranges append "&range="
    QString codecs;                     // copied verbatim into playlist CODECS
    std::int64_t bitrate = 0;           // bits per second, 0 when unknown
    std::optional<std::int64_t> width;  // video only
    std::optional<std::int64_t> height; // video only
    std::optional<double> fps;          // video only
    std::optional<QString> language;    // audio only
    std::optional<QString> name;        // display name of an audio track
    bool isDefault = false;             // the site's default audio
    bool isAudio = false;
    std::optional<Date> availableAt; // from when the media can be fetched
    // Seconds the video lasts, as the engine reported it: how much the
    // track's segment index should cover.
    std::optional<double> duration{};

    static DASHTrack fromJson(const json::ObjectReader& reader) {
        return DASHTrack{
            .id = reader.required<QString>("id"),
            .url = reader.required<QString>("url"),
            .codecs = reader.required<QString>("codecs"),
            .bitrate = reader.required<std::int64_t>("bitrate"),
            .width = reader.optional<std::int64_t>("width"),
            .height = reader.optional<std::int64_t>("height"),
            .fps = reader.optional<double>("fps"),
            .language = reader.optional<QString>("language"),
            .name = reader.optional<QString>("name"),
            .isDefault = reader.required<bool>("isDefault"),
            .isAudio = reader.required<bool>("isAudio"),
            .availableAt = reader.optional<Date>("availableAt"),
            .duration = reader.optional<double>("duration"),
        };
    }

    void toJson(json::ObjectWriter& writer) const {
        writer.set("id", id);
        writer.set("url", url);
        writer.set("codecs", codecs);
        writer.set("bitrate", bitrate);
        writer.optional("width", width);
        writer.optional("height", height);
        writer.optional("fps", fps);
        writer.optional("language", language);
        writer.optional("name", name);
        writer.set("isDefault", isDefault);
        writer.set("isAudio", isAudio);
        writer.optional("availableAt", availableAt);
        writer.optional("duration", duration);
    }

    bool operator==(const DASHTrack&) const = default;
};

} // namespace orvane
