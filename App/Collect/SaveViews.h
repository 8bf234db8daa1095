// The save controls as the window's environment builds them: the title
// bar's Save button with its popover.
#pragma once

namespace orvane {

struct ViewEnvironment;

namespace SaveViews {

// Fills the environment's factory for the Save button.
void install(ViewEnvironment& env);

} // namespace SaveViews

} // namespace orvane
