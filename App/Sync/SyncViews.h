// Puts the device-sync views into the view environment: the iPhone & iPad
// page, the sidebar's row, the save popover's switch and the video menu's
// sync and Share items. Each reaches the engine through the player model;
// without an engine the stand-ins stay.
#pragma once

namespace orvane {

class SharePresenter;
struct ViewEnvironment;

struct SyncViews {
    // Shares go to the desktop's share menu.
    static void install(ViewEnvironment& env);
    // Shares go to presenter, which outlives the environment.
    static void install(ViewEnvironment& env, SharePresenter& presenter);
};

} // namespace orvane
