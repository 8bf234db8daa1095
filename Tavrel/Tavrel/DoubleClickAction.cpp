/*
 * Turns the desktop's title bar setting into an action: current() asks for the text on each call
 * and hands it to fromDefaults(), which compares it with the known words and otherwise returns a
 * fallback.
 */
#include "Tavrel/DoubleClickAction.h"

#include "Platform/Desktop/DesktopSettings.h"

namespace orvane::doubleClickAction {

DoubleClickAction fromDefaults(const std::optional<QString>& defaultsValue, bool legacyMinimize) {
    const DoubleClickAction fallback =
        legacyMinimize ? DoubleClickAction::minimize : DoubleClickAction::zoom;
    if (!defaultsValue)
        return fallback;
    if (*defaultsValue == QLatin1String("Minimize"))
        return DoubleClickAction::minimize;
    if (*defaultsValue == QLatin1String("None"))
        return DoubleClickAction::none;
    if (*defaultsValue == QLatin1String("Maximize") || *defaultsValue == QLatin1String("Fill"))
        return DoubleClickAction::zoom;
    return fallback;
}

// With the flag fixed to false, a missing or unknown text ends as zoom.
DoubleClickAction current(const DesktopSettings& settings) {
    // The desktop has no separate minimise flag; its value says it all.
    return fromDefaults(DesktopSettings::doubleClickDefaultsValue(settings.titlebarDoubleClick()),
                        false);
}

} // namespace orvane::doubleClickAction
