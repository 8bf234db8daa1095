/*
 * Decodes one caption file from JSON, where ext and url must be present but name may be missing.
 */
#include "Models/YTCaption.h"

namespace orvane {

YTCaption YTCaption::fromJson(const json::ObjectReader& reader) {
    return YTCaption{
        .ext = reader.required<QString>("ext"),
        .url = reader.required<QString>("url"),
        .name = reader.optional<QString>("name"),
    };
}

} // namespace orvane
