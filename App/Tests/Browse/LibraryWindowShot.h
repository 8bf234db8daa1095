// The main window of a library screenshot: the environment's content view
// with its title bar row, in a 1280 × 820 window, shown and exposed.
#pragma once

#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/TitlebarRow.h"
#include "Shell/ViewEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {

inline std::unique_ptr<MainWindow> showLibraryWindow(Defaults& defaults, ViewEnvironment& env) {
    auto window = std::make_unique<MainWindow>(defaults, DesktopSettings::system());
    auto* content = new ContentView(env);
    window->setTitlebarBar(content->releaseTitlebarRow());
    window->setContent(content);
    window->resize(1280, 820);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

} // namespace orvane::testing
