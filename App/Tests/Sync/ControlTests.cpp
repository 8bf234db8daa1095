// The per-video sync controls: the save popover's switch and its status
// line, the video menu's sync items and the Share menu with the links and
// files it hands to the share presenter.
#include "Browse/VideoMenu.h"
#include "Library/Log.h"
#include "Models/DownloadInfo.h"
#include "Sync/ICloudToggle.h"
#include "Sync/Share.h"
#include "Sync/SyncMenuItems.h"
#include "Sync/SyncViewStyle.h"
#include "SyncViewFixture.h"
#include "TaskOutcome.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Each test sets up library entries or sync folder contents, lets the sync read them with poll(),
// runs settle(0) after a change to the interface, and then reads the control's text, enabled state
// or handed-over URLs. Two paths are covered: an ICloudToggle hosted in the window, and one
// reusable menu filled by SyncMenuItems, whose Share actions append to the recording presenter.
// Call showToggle() before the checkbox and status helpers, and menuFor() before shareItem(),
// because those helpers look inside what the first call built. The later tests use the browse
// fixture alone and check the desktop share menu itself.
class ControlTest : public SyncViewFixture {
protected:
    // The toggle asks for its video through a callback, which here keeps answering with the one
    // id. A second call overwrites the pointer, so the helpers below then read the newest toggle.
    ICloudToggle& showToggle(const QString& id) {
        toggle = new ICloudToggle(views(), sync(), [id] { return std::optional<QString>(id); });
        host(*toggle, {360, 80});
        settle(0);
        return *toggle;
    }
    // Found by object name, so renaming the widget makes this null and the callers, which do not
    // check, crash.
    QCheckBox* checkBox() const { return toggle->findChild<QCheckBox*>("save-icloud"); }
    // Reads the text colour from the label's palette, so no painting is needed to tell a failure
    // from a normal status.
    QColor statusColor() const {
        return toggle->findChild<QLabel*>("save-icloud-status")
            ->palette()
            .color(QPalette::WindowText);
    }
    // The items reflect the wishes at the moment of filling, so call this again after anything
    // changes them. The titles come back in menu order.
    QStringList menuFor(const QStringList& ids) {
        menu.clear();
        // Clearing a menu removes its actions but leaves submenu widgets behind as children.
        // Without this, shareMenu() could find the Share menu of an earlier fill.
        qDeleteAll(menu.findChildren<QMenu*>());
        SyncMenuItems::fill(views(), sync(), presenter, menu, ids);
        return titles(menu);
    }
    QMenu* shareMenu() { return menu.findChild<QMenu*>("sync-share-menu"); }
    // Null when the menu has no Share submenu, as with several videos, or when no action has that
    // name.
    QAction* shareItem(const char* name) {
        QMenu* share = shareMenu();
        return share ? share->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // A download of exactly this many bytes (a sparse file).
    void downloadOf(const QString& id, std::int64_t bytes) {
        QDir().mkpath(Downloads::folder());
        const QString path = Downloads::folder() + "/" + id + ".mp4";
        QFile file(path);
        // An ASSERT in a helper returns from the helper only; the calling test goes on. It also
        // requires the helper to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing the empty file sets its length without writing the data, which keeps the 100 MB
        // cases cheap.
        ASSERT_TRUE(file.resize(bytes));
        library->update(id, true, [&](LibraryEntry& entry) {
            // The entry states the same byte count as the file on disk, so the two sources of the
            // size cannot disagree.
            entry.download = DownloadInfo{path, Downloads::Quality::compatible, bytes, clock.now()};
        });
    }

    // Null until showToggle() has run.
    ICloudToggle* toggle = nullptr;
    QMenu menu;
};

// No makeFolder() here: the click must store the wish although nothing can be sent yet, and the
// setup hint must stay.
TEST_F(ControlTest, WithoutTheFolderTheSwitchStillKeepsTheWish) {
    libraryVideo("aaaaaaaaaaa");
    poll();
    showToggle("aaaaaaaaaaa");
    EXPECT_EQ(toggle->status(), "Open Orvane on your iPhone or iPad once to set it up.");
    ASSERT_TRUE(checkBox()->isEnabled());
    // In button text Qt reads a single ampersand as a shortcut marker, so a visible one is written
    // twice. text() returns both.
    EXPECT_EQ(checkBox()->text(), "On iPhone && iPad");
    checkBox()->click();
    settle(0);
    EXPECT_TRUE(checkBox()->isChecked());
    EXPECT_TRUE(sync().isWanted("aaaaaaaaaaa"));
    // The reason is kept per video. A click on the switch records the same words that the menu
    // test passes to markSent().
    EXPECT_EQ(sync().saved().reasons.at("aaaaaaaaaaa"), "Sent by hand");
    EXPECT_EQ(toggle->status(), "Open Orvane on your iPhone or iPad once to set it up.");
}

TEST_F(ControlTest, StatusLineFollowsTheVideoIntoTheFolderAndOut) {
    makeFolder();
    // With no Up Next videos taken by the rule, the wish can come only from the click.
    setRules([](sync::SyncRules& rules) { rules.upNextCount = 0; });
    libraryVideo("aaaaaaaaaaa");
    poll();
    showToggle("aaaaaaaaaaa");
    EXPECT_FALSE(checkBox()->isChecked());
    EXPECT_EQ(toggle->status(), "Sends a copy through iCloud. AV1 when YouTube has it.");

    // Waiting while another video is being sent.
    startHeldSend("sending.one");
    // The held send keeps the sync busy, so this video stays in the waiting state long enough to
    // be checked.
    checkBox()->click();
    settle(0);
    EXPECT_TRUE(checkBox()->isChecked());
    EXPECT_EQ(toggle->status(), "Waiting to send");

    // In the folder, and on the devices that hold it.
    putInFolder("aaaaaaaaaaa", 1'200'000'000);
    poll();
    EXPECT_EQ(toggle->status(), "In iCloud · 1.2 GB");
    // The ids after the options are the videos that device holds. Both devices list this one, so
    // both names join the status line.
    phone({"device", "--device", "PHONE-1", "--name", "iPhone", "--kind", "iphone", "aaaaaaaaaaa"});
    phone({"device", "--device", "TABLET-1", "--name", "iPad", "--kind", "ipad", "aaaaaaaaaaa"});
    poll();
    EXPECT_EQ(toggle->status(), "In iCloud · 1.2 GB · on iPhone, iPad");

    // Off takes the copy out of the folder at once: the switch turns off
    // now, and the folder worker removes the record next.
    checkBox()->click();
    settle(0);
    EXPECT_FALSE(checkBox()->isChecked());
    EXPECT_TRUE(waitUntil(
        [&] { return !std::filesystem::exists(folder.metaFile("aaaaaaaaaaa")); }, 10000));
    // The other send is still held at this point, yet this video's status is back to its starting
    // text, because it is neither wanted nor in the folder.
    EXPECT_EQ(toggle->status(), "Sends a copy through iCloud. AV1 when YouTube has it.");
}

// A rule's wish changes with the library alone, with no word from the sync:
// the switch shows what is wanted now, not what was at the last refresh.
TEST_F(ControlTest, TheSwitchFollowsARuleAsTheLibraryChanges) {
    makeFolder();
    // One place for the rule: the first Up Next video becomes wanted without any click.
    setRules([](sync::SyncRules& rules) { rules.upNextCount = 1; });
    libraryVideo("aaaaaaaaaaa");
    poll();
    showToggle("aaaaaaaaaaa");
    EXPECT_FALSE(checkBox()->isChecked());

    library->playNext({"aaaaaaaaaaa"});
    // There is deliberately no poll() between the library change and the checks; adding one would
    // hide a switch that misses library changes.
    settle(0);
    // Checked before the switch, so a failure tells whether the wish is wrong or only its display.
    ASSERT_TRUE(sync().isWanted("aaaaaaaaaaa"));
    EXPECT_TRUE(checkBox()->isChecked());

    library->removeFromUpNext({"aaaaaaaaaaa"});
    settle(0);
    ASSERT_FALSE(sync().isWanted("aaaaaaaaaaa"));
    EXPECT_FALSE(checkBox()->isChecked());
    EXPECT_EQ(toggle->status(), "Sends a copy through iCloud. AV1 when YouTube has it.");
}

TEST_F(ControlTest, StatusLineWhileSendingAndAfterAFailure) {
    makeFolder();
    setRules([](sync::SyncRules& rules) { rules.upNextCount = 0; });
    poll();
    // The toggle exists before the send starts, so the percentage has to reach a view that is
    // already showing.
    showToggle("sending.one");
    startHeldSend("sending.one");
    EXPECT_EQ(toggle->status(), "0%");
    downloads->setPortableProgress("sending.one", 0.456);
    settle(0);
    // The percentage is cut, not rounded: 0.456 gives 45.6, shown as 45%.
    EXPECT_EQ(toggle->status(), "45%");
    downloads->endPortable("sending.one");

    libraryVideo("fffffffffff");
    // Replacing the window destroys the old one along with its child widgets. The toggle pointer
    // must not be used again until showToggle() sets it anew.
    window = std::make_unique<QWidget>();
    showToggle("fffffffffff");
    // The first video's wish is dropped and the sync must fall idle before the click, so that the
    // next send is the one expected to fail.
    sync().markUnsent({"sending.one"});
    ASSERT_TRUE(waitUntil([&] { return !sync().sending(); }, 30000));
    checkBox()->click();
    // The fake engine cannot resolve the video: the send fails.
    ASSERT_TRUE(waitUntil([&] { return sync().failed().contains("fffffffffff"); }, 30000));
    settle(0);
    // The expected text is built from the stored failure, so the test does not depend on how the
    // engine words it.
    EXPECT_EQ(toggle->status(), "Failed: " + sync().failed().at("fffffffffff"));
    EXPECT_EQ(statusColor(), SyncViewStyle::orange());
}

TEST_F(ControlTest, MenuItemsForOneAndForSeveralVideos) {
    makeFolder();
    setRules([](sync::SyncRules& rules) { rules.upNextCount = 0; });
    for (const char* id : {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"})
        libraryVideo(id);
    poll();
    EXPECT_TRUE(menuFor({}).isEmpty());
    // A single video gets either the send or the remove item, depending on whether it is wanted,
    // plus Share.
    EXPECT_EQ(menuFor({"aaaaaaaaaaa"}), (QStringList{"Send to iPhone && iPad", "Share"}));

    sync().markSent({"aaaaaaaaaaa"}, "Sent by hand");
    EXPECT_EQ(menuFor({"aaaaaaaaaaa"}), (QStringList{"Remove from iPhone && iPad", "Share"}));
    const QStringList three{"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"};
    // Several videos get both items and no Share. The count covers the whole selection: one of the
    // three is already wanted, and the title still says 3.
    EXPECT_EQ(menuFor(three),
              (QStringList{"Send 3 Videos to iPhone && iPad", "Remove from iPhone && iPad"}));

    // Either item acts on all three, and polls at once.
    menu.findChild<QAction*>("sync-menu-send")->trigger();
    settle(0);
    for (const QString& id : three)
        EXPECT_TRUE(sync().isWanted(id)) << id.toStdString();
    // The menu is filled again because the send has just changed the wishes it was built from.
    menuFor(three);
    menu.findChild<QAction*>("sync-menu-remove")->trigger();
    settle(0);
    for (const QString& id : three)
        EXPECT_FALSE(sync().isWanted(id)) << id.toStdString();
}

TEST_F(ControlTest, TheLibraryMenuCarriesTheItems) {
    libraryVideo("aaaaaaaaaaa");
    QMenu libraryMenu;
    // Goes through the library's own menu builder instead of SyncMenuItems, which proves that the
    // items are wired in. The check is for containment, so other entries may come and go.
    VideoMenu::fill(libraryMenu, views(), {"aaaaaaaaaaa"}, std::nullopt);
    EXPECT_TRUE(titles(libraryMenu).contains("Send to iPhone && iPad"));
    EXPECT_NE(libraryMenu.findChild<QMenu*>("sync-share-menu"), nullptr);
}

TEST_F(ControlTest, ShareTitlesFollowTheFileSize) {
    struct Case {
        std::optional<std::int64_t> bytes;
        const char* link;
        const char* copy;
        bool copyEnabled;
    };
    // The link's hint starts at exactly 100,000,000 bytes. One byte less still rounds to 100 MB in
    // the copy title, so the first two rows differ in the link title alone. With no download there
    // is no size to show and nothing to copy.
    const Case cases[] = {
        {99'999'999, "iCloud Link", "Send a Copy (100 MB)", true},
        {100'000'000, "iCloud Link (Best for Long Videos)", "Send a Copy (100 MB)", true},
        {std::nullopt, "iCloud Link", "Send a Copy", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own id, ending in 0, 1 or 2, so a download made for one case cannot
        // enable the copy item in the case without one.
        const QString id = QStringLiteral("vvvvvvvvvv") + QString::number(index++);
        SCOPED_TRACE(id.toStdString());
        libraryVideo(id);
        if (c.bytes)
            downloadOf(id, *c.bytes);
        menuFor({id});
        ASSERT_NE(shareItem("sync-share-icloud"), nullptr);
        EXPECT_EQ(shareItem("sync-share-icloud")->text(), c.link);
        // Only a copy in the folder has an iCloud link.
        EXPECT_FALSE(shareItem("sync-share-icloud")->isEnabled());
        EXPECT_EQ(shareItem("sync-share-copy")->text(), c.copy);
        EXPECT_EQ(shareItem("sync-share-copy")->isEnabled(), c.copyEnabled);
        EXPECT_EQ(shareItem("sync-share-link")->text(), "YouTube Link");
        EXPECT_TRUE(shareItem("sync-share-link")->isEnabled());
    }
}

TEST_F(ControlTest, SendACopyHandsOverTheFile) {
    libraryVideo("aaaaaaaaaaa");
    downloadOf("aaaaaaaaaaa", 2000);
    menuFor({"aaaaaaaaaaa"});
    shareItem("sync-share-copy")->trigger();
    // Must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(presenter.items.size(), 1);
    EXPECT_EQ(presenter.items.front(),
              QUrl::fromLocalFile(library->entry("aaaaaaaaaaa")->download->path));
}

// The record lies in a test folder for which no iCloud link can be had. The action then shares the
// video file itself and logs the reason, while the model shows no error because the user still
// gets something to share.
TEST_F(ControlTest, ICloudLinkFallsBackToTheCopyInTheFolder) {
    makeFolder();
    const sync::SyncVideo record = putInFolder("aaaaaaaaaaa", 5);
    poll();
    menuFor({"aaaaaaaaaaa"});
    ASSERT_TRUE(shareItem("sync-share-icloud")->isEnabled());
    shareItem("sync-share-icloud")->trigger();
    ASSERT_EQ(presenter.items.size(), 1);
    EXPECT_EQ(presenter.items.front(),
              QUrl::fromLocalFile(QString::fromStdString(folder.video(record.file).string())));
    const auto line = Log::lastErrorLine();
    ASSERT_TRUE(line);
    EXPECT_THAT(line->toStdString(), ::testing::StartsWith("iCloud link aaaaaaaaaaa: "));
    EXPECT_FALSE(model->error());
}

TEST_F(ControlTest, ICloudLinkWithoutACopyShowsTheError) {
    libraryVideo("aaaaaaaaaaa");
    // Called directly, because the menu item is disabled while the folder holds no copy.
    Share::iCloudLink(views(), presenter, sync(), "aaaaaaaaaaa");
    EXPECT_TRUE(presenter.items.isEmpty());
    ASSERT_TRUE(model->error());
    // A plain message, not button text, so the ampersand is single here.
    EXPECT_EQ(*model->error(),
              "Send it to iPhone & iPad first; the link points at the iCloud copy.");
}

TEST_F(ControlTest, WebLinkCarriesTheTime) {
    loadVideo("aaaaaaaaaaa", "Playing");
    // The playing video takes its time from the player, while the other two use the position saved
    // in their library entries.
    fake->tick(75.9);
    settle(0);
    ASSERT_EQ(model->currentTime(), 75.9);
    libraryVideo("bbbbbbbbbbb");
    library->update("bbbbbbbbbbb", true, [](LibraryEntry& entry) { entry.position = 42.5; });
    libraryVideo("ccccccccccc");
    library->update("ccccccccccc", true, [](LibraryEntry& entry) { entry.position = 4.9; });
    struct Case {
        const char* id;
        const char* url;
    };
    // Seconds are cut to whole numbers: 75.9 becomes 75 and 42.5 becomes 42. A position of 4.9 is
    // too close to the start, so that link has no time at all.
    const Case cases[] = {
        {"aaaaaaaaaaa", "https://youtu.be/aaaaaaaaaaa?t=75"},
        {"bbbbbbbbbbb", "https://youtu.be/bbbbbbbbbbb?t=42"},
        {"ccccccccccc", "https://youtu.be/ccccccccccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The presenter collects items across triggers, so it is emptied for each case to keep the
        // count at one.
        presenter.items.clear();
        menuFor({c.id});
        shareItem("sync-share-link")->trigger();
        ASSERT_EQ(presenter.items.size(), 1);
        EXPECT_EQ(presenter.items.front().toString(), c.url);
    }
}

TEST_F(ControlTest, AnotherSitesVideoSharesItsPage) {
    struct Case {
        const char* id;
        std::optional<QString> page;
        bool enabled;
    };
    // The item is enabled only for the web page address. A missing page and a script address both
    // disable it, so neither can be handed to the presenter from the menu.
    const Case cases[] = {
        {"generic.film", QStringLiteral("https://example.com/film"), true},
        {"generic.nopage", std::nullopt, false},
        {"generic.script", QStringLiteral("javascript:alert(1)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        libraryVideo(c.id);
        library->update(c.id, true, [&](LibraryEntry& entry) { entry.meta.page = c.page; });
        presenter.items.clear();
        menuFor({c.id});
        QAction* link = shareItem("sync-share-link");
        EXPECT_EQ(link->text(), "Link");
        EXPECT_EQ(link->isEnabled(), c.enabled);
        // Also keeps the last check from reading a page that is not set.
        if (!c.enabled)
            continue;
        link->trigger();
        ASSERT_EQ(presenter.items.size(), 1);
        EXPECT_EQ(presenter.items.front().toString(), *c.page);
    }
}

} // namespace

namespace {

using ShareMenuTest = BrowseFixture;

TEST_F(ShareMenuTest, TheDesktopShareMenuCopiesLinksAndFiles) {
    QStringList shown;
    const auto reveal = [&](const QString& path) {
        shown.append(path);
    };
    // The menu is made without a parent, so this pointer is its only owner.
    std::unique_ptr<QMenu> web(
        SharePresenter::menu(QUrl("https://youtu.be/aaaaaaaaaaa?t=75"), reveal, nullptr));
    EXPECT_EQ(titles(*web), QStringList{"Copy Link"});
    item(*web, "Copy Link")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://youtu.be/aaaaaaaaaaa?t=75");

    // The file is never created; the menu is built from the URL alone. The space and brackets
    // check that the path survives the trip through a URL.
    const QString path = QDir::temp().filePath("Film [aaaaaaaaaaa].mp4");
    std::unique_ptr<QMenu> file(SharePresenter::menu(QUrl::fromLocalFile(path), reveal, nullptr));
    EXPECT_EQ(titles(*file), (QStringList{"Copy Link", "Copy File", "Show in Folder"}));
    item(*file, "Copy File")->trigger();
    // The clipboard owns this data, so it must be read before anything else is copied.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    item(*file, "Show in Folder")->trigger();
    EXPECT_EQ(shown, QStringList{path});
}

// The window exists but is not shown at first, so there is nothing to anchor a menu to. Presenting
// must then leave no picker under any top-level widget. Once shown, the same window becomes the
// anchor.
TEST_F(ShareMenuTest, WithoutAWindowPresentingDoesNothing) {
    EXPECT_EQ(SharePresenter::anchorWindow(), nullptr);
    SharePresenter::standard().present(QUrl("https://example.com/"));
    settle(0);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(widget->findChild<QMenu*>("share-picker"), nullptr);
    window->show();
    settle(0);
    EXPECT_EQ(SharePresenter::anchorWindow(), window.get());
}

} // namespace
