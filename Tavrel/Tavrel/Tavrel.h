// Tavrel: the window chrome of Orvane's frameless main window. It draws its
// own title strip (window buttons at the leading edge, the application's bar
// beside them), moves and resizes the window through the window system, and
// answers a double-click as the desktop asks. It calls no application code,
// keeps no settings and writes no log.
#pragma once

namespace orvane {

struct Tavrel {
    static constexpr const char* version = "0.1.5";
};

} // namespace orvane
