/*
 * Fills the environment with four factories that make a new widget for the parent they are given:
 * one UpNextList in three styles, and the OfflinePage.
 */
#include "Collect/CollectViews.h"

#include "Collect/OfflinePage.h"
#include "Collect/UpNextList.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

void CollectViews::install(ViewEnvironment& env) {
    // The factories capture nothing and take the environment at the call, so none keeps a
    // reference to the env filled here.
    env.upNextColumn = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new UpNextList(environment, UpNextList::Style::home, parent);
    };
    env.upNextPage = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new UpNextList(environment, UpNextList::Style::page, parent);
    };
    env.upNextPanel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new UpNextList(environment, UpNextList::Style::panel, parent);
    };
    env.offlinePage = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new OfflinePage(environment, parent);
    };
}

} // namespace orvane
