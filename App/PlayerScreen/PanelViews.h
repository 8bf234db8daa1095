// Puts the side panel's pages into the view environment, so the player
// screen's side panel shows them.
#pragma once

namespace orvane {

struct ViewEnvironment;

namespace PanelViews {
void install(ViewEnvironment& env);
}

} // namespace orvane
