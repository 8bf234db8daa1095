/*
 * Turns a search row into library metadata: an unknown duration becomes 0, and the published date
 * and live flag are not carried over.
 */
#include "Models/SearchResult.h"

namespace orvane {

VideoMeta SearchResult::meta() const {
    return VideoMeta{
        .id = id,
        .title = title,
        .channel = channel,
        .duration = duration.value_or(0),
        .thumbnail = thumbnail,
        .description = std::nullopt,
        .language = std::nullopt,
        .chapters = {},
        .heatmap = {},
        .channelURL = channelURL,
        .page = page,
    };
}

} // namespace orvane
