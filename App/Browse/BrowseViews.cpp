#include "Browse/BrowseViews.h"

#include "Browse/LibraryPageView.h"
#include "Browse/LibraryScreen.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

void BrowseViews::install(ViewEnvironment& env) {
    env.libraryPageTitle = &LibraryPageView::title;
    env.libraryScreen = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new LibraryScreen(environment, parent);
    };
}

} // namespace orvane
