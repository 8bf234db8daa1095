/*
 * Drives the app's menus the way a user does, through the title bar's menu button, the keyboard
 * and the items themselves. Tests call open() to start the app, find an item by object name by
 * walking the button's menus, trigger it, and read the effect from the model, the clipboard, a
 * stored preference or a replaced hook. Item titles and enabled states follow the model after the
 * event loop has run, so settle() stands between a model change and a look at a title. The last
 * test builds the app by hand instead, because its hooks must be in place before the window shows.
 */
#include "Shell/MainWindow.h"
#include "Shell/MenuCommands.h"
#include "Shell/SettingsWindowHost.h"
#include "ShellFixture.h"
#include "Tavrel/TitlebarStrip.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace orvane;

namespace {

// The first has the eleven-character form of a YouTube video ID and the second does not, which is
// the difference the sponsor item's state turns on.
const QString youTubeID = QStringLiteral("ddddddddddd");
const QString otherSiteID = QStringLiteral("other-site-video-1");

// Items that need a loaded video: disabled with nothing loaded, enabled once one plays, and
// without a registered shortcut. A name added here is held to all three rules. Full Screen is left
// out because it stays enabled with nothing loaded.
const char* const playbackItems[] = {
    "menu.play",      "menu.back10",          "menu.forward10",   "menu.back60",
    "menu.forward60", "menu.previousChapter", "menu.nextChapter", "menu.slower",
    "menu.faster",    "menu.normalSpeed",     "menu.mute",        "menu.captions",
    "menu.bookmark",  "menu.chapterEnd",      "menu.sponsors",
};

class Menus : public orvane::testing::ShellFixture {
protected:
    // Starts the app under the given bundle identifier, which decides whether the update item is
    // enabled, and lets the event loop run before handing out the menus.
    MenuCommands& open(QString identifier = QStringLiteral("app.orvane.test")) {
        makeApp({}, identifier).showMainWindow();
        settle();
        return *app->menus();
    }
    QToolButton* menuButton() const {
        return app->mainWindow()->findChild<QToolButton*>(QStringLiteral("primaryMenu"));
    }
    // The item of that name as the user reaches it: in one of the menus the
    // title bar's menu button opens.
    QAction* item(const char* name) const {
        // Looks exactly two levels down, at the items of the primary menu's submenus. An item
        // placed directly in the primary menu or nested deeper counts as missing.
        QMenu* primary = menuButton() ? menuButton()->menu() : nullptr;
        if (primary)
            for (QAction* entry : primary->actions())
                if (entry->menu())
                    for (QAction* action : entry->menu()->actions())
                        if (action->objectName() == QLatin1String(name))
                            return action;
        // A missing item is recorded as a failure but still gives a real action, so callers can
        // use the result without a null check and the test runs on to its other expectations.
        ADD_FAILURE() << name << " is not in the menus";
        static QAction* const missing = new QAction; // lives to the end, as the menus do
        return missing;
    }
    // Runs open, then hides the first menu that shows (also one run in a
    // loop of its own) and gives its frame; empty when none showed.
    QRect shownMenuFrame(const std::function<void()>& open) {
        // The parameter hides the fixture's own open() in here, so the call below runs the
        // caller's action and does not start another app.
        QRect frame;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&frame, &poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                frame = menu->geometry();
                poll.stop();
                menu->hide();
            }
        });
        // Must be running before the action is called: a menu that runs its own event loop does
        // not return until it is hidden, and the timer is what hides it.
        poll.start();
        open();
        // For a menu that shows later, without a loop of its own. It gives up after 100 short
        // rounds, and the frame is then still empty.
        for (int i = 0; i < 100 && poll.isActive(); ++i)
            settle(10);
        return frame;
    }
    // The title without the key shown after the tab.
    QString title(const char* name) { return item(name)->text().section(QLatin1Char('\t'), 0, 0); }
};

} // namespace

// A window that draws its own title bar has no menu bar here: the menus open
// from one menu button at the trailing end of the title-bar row.
TEST_F(Menus, OneMenuButtonAtTheRowsTrailingEndHoldsEveryMenu) {
    MenuCommands& menus = open();
    MainWindow* window = app->mainWindow();
    EXPECT_EQ(window->findChild<QMenuBar*>(), nullptr);
    QToolButton* button = menuButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->menu(), menus.primaryMenu());
    EXPECT_EQ(button->property("symbol").toString(), QStringLiteral("open-menu"));
    // Tab reaches it; a click leaves the keys with the player.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(window->titlebarStrip()->isAncestorOf(button));
    QWidget* row = button->parentWidget();
    for (const QWidget* other : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden neighbours are passed over because their place in the row means nothing.
        // QRect::right() is x + width − 1, so a neighbour that touches the button still passes: at
        // x 100 and width 30 its right is 129, and the button starts at 130.
        if (other != button && other->isVisible()) {
            EXPECT_LT(other->geometry().right(), button->x()) << other->objectName().toStdString();
        }
    }

    QStringList titles;
    for (const QAction* entry : menus.primaryMenu()->actions())
        titles << entry->text();
    EXPECT_EQ(titles, (QStringList{"Orvane", "File", "View", "Playback", "Help"}));
    // item() walks the menus while action() looks the name up in the commands, so equality shows
    // that the very same action object is the one the user reaches.
    for (const char* name :
         {"menu.about", "menu.checkForUpdates", "menu.settings", "menu.quit", "menu.addVideos",
          "menu.newCollection", "menu.openLink", "menu.openFromClipboard", "menu.save",
          "menu.nowPlaying", "menu.library", "menu.sidebar", "menu.fullScreen",
          "menu.copyDiagnostics", "menu.shortcuts"})
        EXPECT_EQ(item(name), menus.action(QString::fromLatin1(name))) << name;
    for (const char* name : playbackItems)
        EXPECT_EQ(item(name), menus.action(QString::fromLatin1(name))) << name;
}

// F10 opens the menus as on any GNOME application: under the menu button,
// and at the window's top trailing corner in full screen, where the title
// strip is hidden.
TEST_F(Menus, F10OpensTheMenusUnderTheButtonAndInFullScreen) {
    open();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    settle();
    // In screen coordinates, because a popup menu's geometry is too.
    const QRect buttonFrame(menuButton()->mapToGlobal(QPoint()), menuButton()->size());
    const QRect underButton =
        shownMenuFrame([&] { QTest::keyClick(window, MenuCommands::openKey); });
    ASSERT_FALSE(underButton.isEmpty()) << "F10 opened no menu";
    // QRect::bottom() is top + height − 1, and one more pixel of overlap is allowed. A button at
    // top 10 with height 30 has its bottom at 39, so a menu from 38 down passes.
    EXPECT_GE(underButton.top(), buttonFrame.bottom() - 1);
    // Together with the next check this asks just that menu and button overlap sideways, so the
    // menu may be aligned to either edge.
    EXPECT_LE(underButton.left(), buttonFrame.right());
    EXPECT_GE(underButton.right(), buttonFrame.left());

    window->showFullScreen();
    settle();
    ASSERT_TRUE(model->isFullScreen());
    // With the button still visible the second key press would merely repeat the first case.
    ASSERT_FALSE(menuButton()->isVisible());
    const QRect inFullScreen =
        shownMenuFrame([&] { QTest::keyClick(window, MenuCommands::openKey); });
    ASSERT_FALSE(inFullScreen.isEmpty()) << "F10 opened no menu in full screen";
    const QRect windowFrame(window->mapToGlobal(QPoint()), window->size());
    EXPECT_TRUE(windowFrame.contains(inFullScreen.topLeft()));
    EXPECT_GT(inFullScreen.center().x(), windowFrame.center().x()) << "at the trailing corner";
}

// Opened from the keyboard the menu starts on its first item, so the arrow
// keys and Return work at once and a screen reader reads where it is; a
// click on the button opens it with no item chosen.
TEST_F(Menus, F10OpensTheMenuOnItsFirstItem) {
    MenuCommands& menus = open();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    settle();
    // value(0) gives null for an empty menu where indexing would be out of range, and the
    // assertion below then stops the test.
    QAction* first = menus.primaryMenu()->actions().value(0);
    ASSERT_TRUE(first);
    QAction* active = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Waits for an active item and not just for the popup, since the item may be chosen a
        // moment after the menu shows. If none is chosen, active stays null and the comparison at
        // the end fails.
        if (menu && menu->activeAction()) {
            active = menu->activeAction();
            poll.stop();
            menu->hide();
        }
    });
    poll.start();
    QTest::keyClick(window, MenuCommands::openKey);
    for (int i = 0; i < 200 && poll.isActive(); ++i)
        settle(10);
    poll.stop();
    // A menu in which no item became active is still open here, and would take the input meant for
    // whatever runs next.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
    EXPECT_EQ(active, first) << "F10 opened the menu with no item chosen";
}

TEST_F(Menus, NothingLoadedLeavesOnlyFullScreenAndSaveInPlayback) {
    MenuCommands& menus = open();
    for (const char* name : playbackItems)
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    EXPECT_TRUE(item("menu.fullScreen")->isEnabled());
    EXPECT_EQ(title("menu.save"), QStringLiteral("Save…"));
    EXPECT_EQ(title("menu.play"), QStringLiteral("Play"));
    EXPECT_EQ(title("menu.fullScreen"), QStringLiteral("Full Screen"));
    // The File menu holds the Save item under Ctrl+D (the UI test finds it so).
    QAction* save = item("menu.save");
    EXPECT_TRUE(menus.menu(QStringLiteral("menu.file"))->actions().contains(save));
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(menus.menu(QStringLiteral("menu.playback"))->title(), QStringLiteral("Playback"));
}

TEST_F(Menus, PlaybackKeysAreShownButNeverRegistered) {
    open();
    // The key is part of the text, after a tab, which Qt draws in the menu's shortcut column. A
    // registered shortcut would instead compete with the focused widget for plain keys such as
    // Space.
    for (const char* name : playbackItems)
        EXPECT_TRUE(item(name)->shortcut().isEmpty()) << name;
    EXPECT_TRUE(item("menu.fullScreen")->shortcut().isEmpty());
    EXPECT_EQ(item("menu.play")->text(), QStringLiteral("Play\tSpace"));
    EXPECT_EQ(item("menu.back60")->text(), QStringLiteral("Back 1 Minute\tShift+←"));
    EXPECT_EQ(item("menu.settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The sidebar's keys leave the Super key to the desktop.
    EXPECT_EQ(item("menu.sidebar")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F9),
                                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)}));
}

TEST_F(Menus, TitlesAndStatesFollowTheModel) {
    open();
    // The two chapters meet at 60 seconds and fill the 600, which gives the chapter items
    // something to act on.
    playStored(youTubeID, 600, {{0, 60, QStringLiteral("One")}, {60, 600, QStringLiteral("Two")}});
    model->setMode(AppMode::player);
    settle();
    for (const char* name : playbackItems)
        EXPECT_TRUE(item(name)->isEnabled()) << name;
    // Compared with the model's own state, so the check holds whether or not playback has begun by
    // now.
    EXPECT_EQ(title("menu.play"),
              model->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));

    // Each row starts from the state the app has after loading, so sponsor skipping is on at first
    // and its title offers to stop it. The bookmark row stays last: the bookmark it adds is the
    // one the step after the loop removes.
    const struct {
        const char* name;
        std::function<void()> change;
        QString before;
        QString after;
    } toggles[] = {
        {"menu.mute", [&] { model->toggleMute(); }, QStringLiteral("Mute"),
         QStringLiteral("Unmute")},
        {"menu.captions", [&] { model->setShowCaptions(true); }, QStringLiteral("Show Captions"),
         QStringLiteral("Hide Captions")},
        {"menu.chapterEnd", [&] { model->togglePauseAtChapterEnd(); },
         QStringLiteral("Pause at Chapter End"), QStringLiteral("Don’t Pause at Chapter End")},
        {"menu.sponsors", [&] { model->toggleSponsorSkip(); },
         QStringLiteral("Stop Skipping Sponsors"), QStringLiteral("Skip Sponsors")},
        {"menu.bookmark", [&] { model->addBookmark(); }, QStringLiteral("Add Bookmark"),
         QStringLiteral("Remove Bookmark")},
    };
    for (const auto& t : toggles) {
        EXPECT_EQ(title(t.name), t.before) << t.name;
        t.change();
        settle(0);
        EXPECT_EQ(title(t.name), t.after) << t.name;
    }

    // The bookmark item decides when chosen: it removes the one here now.
    item("menu.bookmark")->trigger();
    EXPECT_TRUE(model->bookmarks().empty());
    EXPECT_EQ(title("menu.bookmark"), QStringLiteral("Add Bookmark"));
}

TEST_F(Menus, AnotherSitesVideoCannotSkipSponsors) {
    open();
    playStored(otherSiteID, 300);
    settle();
    // Shows that a video is loaded, so the disabled sponsor item below is not simply the state
    // with nothing loaded.
    EXPECT_TRUE(item("menu.play")->isEnabled());
    EXPECT_FALSE(item("menu.sponsors")->isEnabled());
}

TEST_F(Menus, SidebarOnlyInLibraryModeAndItsTitleFollowsThePreference) {
    open();
    model->setMode(AppMode::library);
    settle(0);
    EXPECT_TRUE(item("menu.sidebar")->isEnabled());
    EXPECT_EQ(title("menu.sidebar"), QStringLiteral("Hide Sidebar"));
    item("menu.sidebar")->trigger();
    settle(0);
    // The fallback is true, so reading false proves that the choice was really written.
    EXPECT_FALSE(defaults->get<bool>(QStringLiteral("showSidebar"), true));
    EXPECT_EQ(title("menu.sidebar"), QStringLiteral("Show Sidebar"));
    item("menu.nowPlaying")->trigger();
    settle(0);
    EXPECT_EQ(model->mode(), AppMode::player);
    EXPECT_FALSE(item("menu.sidebar")->isEnabled());
    item("menu.library")->trigger();
    // Checked without settling: the mode changes within the trigger itself, while titles and
    // enabled states are given a turn of the event loop.
    EXPECT_EQ(model->mode(), AppMode::library);
}

TEST_F(Menus, CheckForUpdatesOnlyInTheReleaseBundle) {
    open(QStringLiteral("app.orvane.dev"));
    EXPECT_FALSE(item("menu.checkForUpdates")->isEnabled());
    // The first app is gone before the second is built under the other identifier.
    app.reset();
    open(QStringLiteral("app.orvane.app"));
    int checks = 0;
    // Put in place before the item is triggered, so the choices are counted here.
    app->updates().checkNow = [&] {
        ++checks;
    };
    EXPECT_TRUE(item("menu.checkForUpdates")->isEnabled());
    item("menu.checkForUpdates")->trigger();
    item("menu.checkForUpdates")->trigger();
    EXPECT_EQ(checks, 2) << "each choice starts a check";
}

TEST_F(Menus, CommandsOfTheModel) {
    open();
    playStored(youTubeID, 600);
    model->setRate(1);
    // The rate is already 1, so choosing the item changes no value and must still show the speed.
    item("menu.normalSpeed")->trigger();
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Speed 1×"));

    // Brings the fake player to 4 seconds, less than the ten the next item goes back.
    fake->tick(4);
    settle(0);
    item("menu.back10")->trigger();
    ASSERT_FALSE(fake->seeks.empty());
    EXPECT_EQ(fake->seeks.back().seconds, 0) << "the model clamps −6 to the start";

    item("menu.newCollection")->trigger();
    // An empty list means a new collection asked for with no videos to put in it. That differs
    // from no value, which means nothing was asked for.
    EXPECT_EQ(model->newCollectionFor(), QStringList{});
    // A counter that rises with each request, not a flag, so the value before the trigger is
    // needed for comparison.
    const int focus = model->focusSearch();
    item("menu.openLink")->trigger();
    EXPECT_EQ(model->focusSearch(), focus + 1);
    item("menu.shortcuts")->trigger();
    EXPECT_TRUE(model->showShortcuts());
}

TEST_F(Menus, CopyDiagnosticsReplacesTheClipboard) {
    open();
    app->menuHooks();
    // A known text goes in first, so that a command that copied nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    item("menu.copyDiagnostics")->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_NE(copied, QStringLiteral("something else"));
    EXPECT_FALSE(copied.isEmpty());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text,
              QStringLiteral("Diagnostics copied. Paste them into your message."));
}

TEST_F(Menus, SettingsOpensOneWindow) {
    open();
    item("menu.settings")->trigger();
    QWidget* first = app->settings().window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    item("menu.settings")->trigger();
    // Closing must only hide the window: the same object is shown again, and the pointer taken
    // before the close is still used here.
    EXPECT_EQ(app->settings().window(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Menus, AddVideosAndTheClipboardItemReachTheModel) {
    open();
    ASSERT_TRUE(item("menu.addVideos")->isEnabled());
    ASSERT_TRUE(item("menu.openFromClipboard")->isEnabled());
    EXPECT_TRUE(item("menu.save")->isEnabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("not a link"));
    item("menu.openFromClipboard")->trigger();
    settle();
    ASSERT_TRUE(app->model().toast());
    EXPECT_EQ(app->model().toast()->text, QStringLiteral("No video link on the clipboard"));

    item("menu.addVideos")->trigger();
    settle();
    EXPECT_TRUE(app->model().showAdd());
}

// Full screen hides the title strip with its menu button; every menu
// shortcut must still act, and once per key.
TEST_F(Menus, EveryShortcutActsInFullScreen) {
    int hooked = 0;
    auto count = [&hooked] { ++hooked; };
    makeApp();
    MenuHooks& hooks = app->menuHooks();
    // Replaced before the window shows, so that pressing the keys counts a call instead of, say,
    // quitting the app in the middle of the loop.
    hooks.quit = count;
    hooks.openSettings = count;
    hooks.showAddVideos = count;
    hooks.openFromClipboard = count;
    hooks.toggleSave = count;
    app->showMainWindow();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    window->showFullScreen();
    settle();
    ASSERT_TRUE(model->isFullScreen());
    ASSERT_FALSE(window->titlebarStrip()->isVisible()) << "full screen hides the strip";

    int withShortcut = 0;
    for (QMenu* menu : app->menus()->primaryMenu()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            // Items whose key is merely shown in their text are skipped here. Full Screen is one
            // with no shortcut, so the loop does not leave full screen through it.
            if (action->shortcut().isEmpty())
                continue;
            ++withShortcut;
            model->setMode(AppMode::library); // the sidebar item needs it
            settle(0);
            int triggered = 0;
            const auto connection =
                QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
            // The first key of the item's first shortcut. The sidebar item has two, and F9 is the
            // one pressed.
            const QKeyCombination combination = action->shortcut()[0];
            QTest::keyClick(window, combination.key(), combination.keyboardModifiers());
            settle(0);
            // The counter belongs to this round of the loop, so the connection must end before it
            // goes out of scope.
            QObject::disconnect(connection);
            // Qt does not trigger an action whose key is claimed twice, so a clash shows as 0 and
            // a double delivery as 2.
            EXPECT_EQ(triggered, 1) << action->objectName().toStdString();
            // Close whatever the item opened, so the next key reaches the window.
            model->setShowShortcuts(false);
            model->setNewCollectionFor(std::nullopt);
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus(); // Open Link… moved it into the link field
            window->activateWindow();
            settle();
        }
    }
    // Keeps the loop from passing merely because it found few or no shortcuts.
    EXPECT_GE(withShortcut, 11);
    // One call for each of the five hooks replaced above.
    EXPECT_EQ(hooked, 5);
}
