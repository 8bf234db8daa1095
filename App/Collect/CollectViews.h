// The Up Next list and the Offline page as the window's environment builds
// them: the Home page's column, the library's Up Next and Offline pages and
// the player's Up Next panel.
#pragma once

namespace orvane {

struct ViewEnvironment;

namespace CollectViews {

// Fills the environment's factories for these views.
void install(ViewEnvironment& env);

} // namespace CollectViews

} // namespace orvane
