// Takes pictures of the real window's title bar with the Save button and
// of the open save popover for a person to look at: the popover over the
// player with a collection ticked, a running download and Up Next, and once
// more with a failed download and the video saved nowhere. Run under Xvfb;
// writes PNG files into the folder given (default /tmp).
#include "Browse/BrowseViews.h"
#include "BrowseFixture.h"
#include "Collect/SaveButton.h"
#include "Collect/SaveViews.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Screenshots.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/TitlebarRow.h"

#include <QCheckBox>
#include <QIcon>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;
using Screenshots::saveScreen;

namespace {

class SaveScreenshots : public BrowseFixture {};

TEST_F(SaveScreenshots, TitleBarAndPopover) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const QString video = QStringLiteral("video-1");
    store(QStringLiteral("video-0"), QStringLiteral("Morning walk & coffee"), 900);
    store(QStringLiteral("video-2"), QStringLiteral("Ten minutes of rain"), 600);
    store(video, QStringLiteral("Building a tiny synthesiser from scratch"), 2400);
    makeCollection(QStringLiteral("Music making"), {QStringLiteral("video-0")});
    makeCollection(QStringLiteral("Electronics"), {});
    loadVideo(video, QStringLiteral("Building a tiny synthesiser from scratch"));
    library->update(video, true, [](LibraryEntry& entry) { entry.meta.duration = 2400; });
    library->addToCollection({video}, Library::watchLaterID());
    library->addToEnd({QStringLiteral("video-0"), video});
    downloads->request(video);
    settleDownloads();
    downloads->setActive(video, Downloads::Active{0.37, {}, nullptr, {}, nullptr});
    model->setMode(AppMode::player);

    BrowseViews::install(*browseEnv);
    SaveViews::install(*browseEnv);
    MainWindow main(*defaults, DesktopSettings::system());
    auto* content = new ContentView(*browseEnv);
    main.setTitlebarBar(content->releaseTitlebarRow());
    main.setContent(content);
    main.resize(1280, 820);
    main.move(40, 40);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    settle(400);
    saveScreen(main, "save-titlebar.png");

    model->toggleSave();
    settle(500);
    saveScreen(main, "save-popover.png");

    // Saved nowhere, not in Up Next, its download failed.
    // Closed and reopened at a person's pace: without a window manager,
    // Xvfb's late focus change would close a popup opened at once.
    model->setShowSave(false);
    settle(600);
    library->removeFromCollection({video}, Library::watchLaterID());
    library->removeFromUpNext({video});
    failJob(video, QStringLiteral("The site refused the download."));
    settle(600);
    model->toggleSave();
    settle(500);
    saveScreen(main, "save-popover-unsaved.png");
}

} // namespace

int main(int argc, char* argv[]) {
    return Screenshots::runCases(argc, argv);
}
