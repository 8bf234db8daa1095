/*
 * Converts the automatic-download rules to and from JSON. All four keys are read as required, so
 * the member defaults serve fresh values and do not fill in for a key here.
 */
#include "Models/OfflineRules.h"

namespace orvane {

OfflineRules OfflineRules::fromJson(const json::ObjectReader& reader) {
    return OfflineRules{
        .upNextCount = reader.required<std::int64_t>("upNextCount"),
        .removeFinished = reader.required<bool>("removeFinished"),
        .limitGB = reader.required<double>("limitGB"),
        .quality = reader.required<DownloadQuality>("quality"),
    };
}

void OfflineRules::toJson(json::ObjectWriter& writer) const {
    writer.set("upNextCount", upNextCount);
    writer.set("removeFinished", removeFinished);
    writer.set("limitGB", limitGB);
    writer.set("quality", quality);
}

} // namespace orvane
