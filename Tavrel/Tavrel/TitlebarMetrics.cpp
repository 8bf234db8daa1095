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
    if (!input.fullScreen && input.zoomButtonRight)
        leadingInset = *input.zoomButtonRight + 16;
    const double hostLeft = input.hostLeft.value_or(leadingInset);
    out.hostWidth = std::max(0.0, input.windowWidth - hostLeft);
    out.metrics = {height, leadingInset, std::max(0.0, leadingInset - hostLeft)};
    return out;
}

} // namespace orvane
