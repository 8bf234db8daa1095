/*
 * Supplies seek-preview pictures and reduces a hover position to the integer that names the
 * picture needed there. Positions that share a key share a picture, so a key that has not changed
 * needs no new request.
 */
#include "PlayerScreen/TimelinePreviews.h"

#include "Shell/PreviewImages.h"

#include <cmath>

namespace orvane {

PreviewSource PreviewSource::of(PreviewImages* provider) {
    PreviewImages* const images = provider ? provider : &PreviewImages::shared();
    return {
        [images](QString file, double seconds) { return images->frame(std::move(file), seconds); },
        [images](Storyboard storyboard, double seconds) {
            return images->tile(std::move(storyboard), seconds);
        },
    };
}

std::int64_t previewKey(std::optional<double> hoverX, double width, double duration,
                        bool downloaded, const std::optional<Storyboard>& storyboard) {
    if (!hoverX || !(width > 0))
        return -1;
    const double t = duration * *hoverX / width;
    // Converting an infinite or NaN value to an integer is undefined, so it is caught before the
    // casts below.
    if (!std::isfinite(t))
        return -1;
    // A downloaded file wins over a storyboard. At t = 7 the product is 3.5, which gives key 3,
    // the step from 6 to 8 seconds.
    if (downloaded)
        return static_cast<std::int64_t>(std::trunc(t * 0.5));
    if (storyboard && storyboard->secondsPerTile > 0)
        return static_cast<std::int64_t>(std::trunc(t / storyboard->secondsPerTile));
    return -1;
}

} // namespace orvane
