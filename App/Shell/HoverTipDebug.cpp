/*
 * Keeps two optional override values in one process-wide object; each setter returns early on an
 * equal value, so listeners are signalled only when something has really changed.
 */
#include "Shell/HoverTipDebug.h"

namespace orvane {

HoverTipDebug& HoverTipDebug::shared() {
    static HoverTipDebug* const instance = new HoverTipDebug; // lives as long as the process
    return *instance;
}

void HoverTipDebug::setForced(std::optional<QString> text) {
    if (forced_ == text)
        return;
    forced_ = std::move(text);
    emit forcedChanged();
}

void HoverTipDebug::setTimelineHover(std::optional<double> fraction) {
    if (timelineHover_ == fraction)
        return;
    timelineHover_ = fraction;
    emit timelineHoverChanged();
}

} // namespace orvane
