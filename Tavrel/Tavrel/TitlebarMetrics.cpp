/*
 * Works out the strip's height, the content inset and the host's width from plain numbers, and
 * hands back the height the caller must pass in next time.
 */
#include "Tavrel/TitlebarMetrics.h"

#include <algorithm>

namespace orvane {

TitlebarMeasurement TitlebarMetrics::measure(const Input& input, double windowedHeight) {
    TitlebarMeasurement out;
    double height = input.stripHeight;
    if (input.fullScreen && windowedHeight > 0)
        height = windowedHeight;
    out.windowedHeight = input.fullScreen ? windowedHeight : height;

    double leadingInset = 16;
    if (!input.fullScreen && input.leadingButtonsRight)
        leadingInset = *input.leadingButtonsRight + 16;
    const double hostLeft = input.hostLeft.value_or(leadingInset);
    const double hostRight = !input.fullScreen && input.trailingButtonsLeft
                                 ? *input.trailingButtonsLeft
                                 : input.windowWidth;
    out.hostWidth = std::max(0.0, hostRight - hostLeft);
    // With the last leading button ending at 44 and the host starting there, the inset is 60 and
    // the padding 16; a host that starts beyond the inset gets 0.
    out.metrics = {height, leadingInset, std::max(0.0, leadingInset - hostLeft)};
    return out;
}

} // namespace orvane
