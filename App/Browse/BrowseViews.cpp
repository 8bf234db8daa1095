/*
 * Fills three factories of the window's environment with functions that build the library screen,
 * the search page and the channel page. They capture nothing: each page gets the environment and
 * parent passed when it is asked for.
 */
#include "Browse/BrowseViews.h"

#include "Browse/ChannelPage.h"
#include "Browse/LibraryScreen.h"
#include "Browse/SearchPage.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

void BrowseViews::install(ViewEnvironment& env) {
    env.libraryScreen = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new LibraryScreen(environment, parent);
    };
    env.searchPage = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new SearchPage(environment, parent);
    };
    env.channelPage = [](const ViewEnvironment& environment, const QString& key,
                         QWidget* parent) -> QWidget* {
        return new ChannelPage(environment, key, parent);
    };
}

} // namespace orvane
