/*
 * Maps a caption track to and from JSON, where isAuto is stored as "auto" and only the format may
 * be absent, and derives its list id.
 */
#include "Models/CaptionTrack.h"

namespace orvane {

QString CaptionTrack::id() const {
    // The prefix keeps both kinds apart for one language: "en" and "auto-en".
    return isAuto ? QStringLiteral("auto-") + lang : lang;
}

CaptionTrack CaptionTrack::fromJson(const json::ObjectReader& reader) {
    return CaptionTrack{
        .lang = reader.required<QString>("lang"),
        .name = reader.required<QString>("name"),
        .isAuto = reader.required<bool>("auto"),
        .url = reader.required<QString>("url"),
        .format = reader.optional<QString>("format"),
    };
}

void CaptionTrack::toJson(json::ObjectWriter& writer) const {
    writer.set("lang", lang);
    writer.set("name", name);
    writer.set("auto", isAuto);
    writer.set("url", url);
    writer.optional("format", format);
}

} // namespace orvane
