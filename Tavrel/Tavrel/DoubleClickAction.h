// What a double-click on an empty part of the title strip does.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

class DesktopSettings;

enum class DoubleClickAction { zoom, minimize, none };

namespace doubleClickAction {

// From the setting's text ("Maximize", "Fill", "Minimize", "None"; exact,
// case-sensitive) and the older minimise flag for anything else.
DoubleClickAction fromDefaults(const std::optional<QString>& defaultsValue, bool legacyMinimize);

// What the desktop asks for now; read at every double-click.
DoubleClickAction current(const DesktopSettings& settings);

} // namespace doubleClickAction
} // namespace orvane
