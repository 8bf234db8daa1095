// Puts the timeline, the chapter label, the live readout and the download
// control into the view environment, so the player screen and its control
// bar show them.
#pragma once

namespace orvane {

struct ViewEnvironment;

namespace TimelineViews {
void install(ViewEnvironment& env);
}

} // namespace orvane
