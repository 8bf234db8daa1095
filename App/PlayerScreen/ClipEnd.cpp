/*
 * Starts from the video's length, or infinity when unknown, and lowers it: with t = 10, bookmarks
 * at 10.5 and 40 and a chapter ending at 30, the clip ends at 30.
 */
#include "ClipEnd.h"

#include "Player/PlayerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

double clipEnd(const PlayerModel& model, double t) {
    const double length = model.meta() ? model.meta()->duration : 0;
    double end = length > 0 ? length : std::numeric_limits<double>::infinity();
    // Bookmarks are kept in time order.
    for (const Bookmark& bookmark : model.bookmarks())
        if (bookmark.time > t + 1) {
            end = std::min(end, bookmark.time);
            break;
        }
    if (const std::optional<Chapter> at = model.chapter(t))
        end = std::min(end, at->end_time);
    return std::isfinite(end) ? end : t;
}

} // namespace orvane
