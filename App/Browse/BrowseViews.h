// The library browsing views as the window's environment builds them: the
// page titles and the library side, the page router.
#pragma once

#include <QWidget>

namespace orvane {

struct ViewEnvironment;

namespace BrowseViews {

// Fills the environment's factories for the browsing views.
void install(ViewEnvironment& env);

} // namespace BrowseViews

} // namespace orvane
