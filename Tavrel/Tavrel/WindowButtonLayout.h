// Where the desktop puts a window's buttons: GNOME's "button-layout" text
// ("close,minimize,maximize:", "appmenu:close", …) read into the buttons
// before and after the title, in the order it names them.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace orvane {

enum class WindowButton { close, minimize, maximize };

struct WindowButtonLayout {
    std::vector<WindowButton> leading;  // from the window's leading edge inwards
    std::vector<WindowButton> trailing; // from the title outwards to the trailing edge

    bool operator==(const WindowButtonLayout&) const = default;

    // GNOME's own value when the key is not set.
    static constexpr const char* defaultText = "appmenu:close";

    // The part before the colon leads, the part after it trails (without a
    // colon every button leads). Names other than "close", "minimize" and
    // "maximize" (appmenu, menu, icon, spacer…) place nothing; a button
    // named twice stays where it was first named. An unset value reads as
    // the default; an empty one places no buttons.
    static WindowButtonLayout fromText(const std::optional<QString>& text);
};

} // namespace orvane
