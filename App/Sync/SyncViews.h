// Puts the device-sync views into the view environment: the iPhone & iPad
// page, the sidebar's row, the save popover's switch and the video menu's
// sync and Share items. Each reaches the engine through the player model;
// without an engine the stand-ins stay.
#pragma once

namespace orvane {

struct ViewEnvironment;

struct SyncViews {
    static void install(ViewEnvironment& env);
};

} // namespace orvane
