// The iPhone & iPad page in both its shapes, its usage bar, the device
// cards and the sidebar row, over the real engine and sync folder.
#include "Sync/DeviceCard.h"
#include "Sync/DevicesItem.h"
#include "Sync/SyncPage.h"
#include "Sync/SyncSetupView.h"
#include "SyncViewFixture.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The tests change the sync folder, the rules or the library, call poll(), and read the widgets
// again without rebuilding them, which proves that the page and the sidebar row update in place.
// Widgets are looked up by object name from the hosting window, so the names are part of what the
// tests rely on. The page is given a temporary directory as its home, which makes the drive check
// independent of the machine. Device records come either from the fake phone or straight from the
// fixture, and the last tests apply the same cycle to the sidebar row during a held send.
class SyncPageTest : public SyncViewFixture {
protected:
    // Call it after any preparation of the home directory, since the drive check looks there when
    // the view is made.
    SyncPage& showPage() {
        page = new SyncPage(views(), sync(), home.path(), nullptr);
        host(*page, {1100, 900});
        settle(0);
        return *page;
    }
    // Searches from the window, not the page, and returns null when the name is absent.
    template <typename T = QWidget> T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // False for a missing widget as well as a hidden one. Visibility is judged relative to the
    // window, so it does not matter whether the window itself is on screen.
    bool shows(const char* name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(window.get());
    }
    // The label must exist; there is no null check.
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    // A new empty directory for each test, removed with the fixture.
    QTemporaryDir home;
    SyncPage* page = nullptr;
};

TEST_F(SyncPageTest, MissingFolderShowsOnlyTheSetupAndTheRules) {
    // No makeFolder() before this, so the poll finds no sync folder and the page starts in its
    // setup shape.
    poll();
    ASSERT_FALSE(sync().available());
    showPage();
    EXPECT_EQ(text("sync-title"), "iPhone & iPad");
    EXPECT_EQ(text("sync-subtitle"), "Nothing sent yet · through the sync folder");
    EXPECT_TRUE(shows("sync-setup"));
    EXPECT_TRUE(shows("sync-rules"));
    for (const char* absent : {"sync-show-in-folder", "sync-usage", "sync-devices",
                               "sync-sending-box", "sync-incloud-box"})
        EXPECT_FALSE(shows(absent)) << absent;
    // No iCloud Drive folder in this home: the step says how the folder is
    // chosen here, in orange.
    EXPECT_THAT(text("sync-setup-drive-text").toStdString(),
                ::testing::HasSubstr("Choose Sync Folder…"));
    // The symbol's name is kept as a property on the label, so the icon can be checked without
    // comparing pixels.
    EXPECT_EQ(find<QLabel>("sync-setup-drive-symbol")->property("symbol").toString(),
              "exclamationmark.circle");
    EXPECT_EQ(text("sync-setup-waiting-text"),
              "Waiting for the Orvane folder. This page updates by itself.");
    EXPECT_THAT(text("sync-setup-explanation").toStdString(),
                ::testing::EndsWith("every iPhone and iPad that uses the same sync folder."));
    // The page names what exists here: the phones' account and cloud are
    // theirs, the desktop only knows the sync folder.
    for (const QLabel* label : window->findChildren<QLabel*>())
        for (const char* foreign : {"Apple Account", "iCloud Drive", "iCloud storage", "iCloud use"})
            EXPECT_FALSE(label->text().contains(QLatin1String(foreign)))
                << label->objectName().toStdString() << ": " << label->text().toStdString();

    // The folder appears: the page takes its full shape by itself.
    makeFolder();
    poll();
    // The setup view must be gone, not just hidden, so this uses find(). The checks for sending
    // and devices further down accept either.
    EXPECT_FALSE(find("sync-setup"));
    for (const char* present :
         {"sync-show-in-folder", "sync-usage", "sync-incloud-box", "sync-rules"})
        EXPECT_TRUE(shows(present)) << present;
    EXPECT_FALSE(shows("sync-sending-box"));
    EXPECT_FALSE(shows("sync-devices"));
}

TEST_F(SyncPageTest, TheChosenSyncFolderIsUsedFromThenOn) {
    poll();
    showPage();
    QTemporaryDir chosen;
    find<QPushButton>("sync-choose-folder")->click();
    settle(0);
    auto* dialog = window->findChild<QFileDialog*>("sync-folder-chooser");
    // The dialog is used right after this, so the test cannot go on without it.
    ASSERT_TRUE(dialog);
    // What the chooser says when the user picks the folder.
    emit dialog->fileSelected(chosen.path());
    dialog->close();
    settle(0);
    // The choice is saved under the key as picked, while the sync's folder root carries a trailing
    // slash.
    EXPECT_EQ(defaults->get<QString>(Sync::chosenFolderKey, {}), chosen.path());
    EXPECT_EQ(QString::fromStdString(sync().folder().root().string()), chosen.path() + "/");
    poll();
    EXPECT_TRUE(sync().available());
    EXPECT_FALSE(find("sync-setup"));
    // The chosen directory started out empty, so the Meta folder shows that the sync laid out its
    // own structure there.
    EXPECT_TRUE(QFileInfo(chosen.path() + "/Meta").isDir());
}

TEST_F(SyncPageTest, TheDriveCheckFindsTheDriveFolderWhenTheViewIsMade) {
    // Has to come before showPage(), because the directory is looked for as the view is built.
    ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(SyncSetupView::driveFolder)));
    showPage();
    EXPECT_EQ(text("sync-setup-drive-text"), "The sync folder is there");
    EXPECT_EQ(find<QLabel>("sync-setup-drive-symbol")->property("symbol").toString(),
              "checkmark.circle.fill");
}

TEST_F(SyncPageTest, SubtitleCountsTheVideosInTheFolder) {
    makeFolder();
    poll();
    showPage();
    EXPECT_EQ(text("sync-subtitle"), "Nothing sent yet · through the sync folder");
    EXPECT_EQ(text("sync-usage-text"), "Nothing of your 15 GB limit · the sync folder ▸ Orvane");
    EXPECT_EQ(find<QProgressBar>("sync-usage-bar")->value(), 0);
    EXPECT_EQ(find<QProgressBar>("sync-usage-bar")->property("tint").toString(), "accent");

    libraryVideo("aaaaaaaaaaa");
    putInFolder("aaaaaaaaaaa", 1'700'000'000);
    poll();
    // One video takes the singular. A second of the same size gives 1.7 + 1.7 = 3.4 GB and the
    // plural.
    EXPECT_EQ(text("sync-subtitle"), "1.7 GB · 1 video · through the sync folder");
    libraryVideo("bbbbbbbbbbb");
    putInFolder("bbbbbbbbbbb", 1'700'000'000);
    poll();
    EXPECT_EQ(text("sync-subtitle"), "3.4 GB · 2 videos · through the sync folder");
}

TEST_F(SyncPageTest, UsageBarAndText) {
    struct Case {
        double limitGB;
        std::int64_t bytes;
        int value;
        const char* tint;
        const char* text;
    };
    // The bar runs to 1000: 6.35 GB of 12.7 GB is half, so 500. The text cuts the limit to 12 GB,
    // though the bar uses the full 12.7. At exactly the limit the tint stays accent; one byte more
    // turns it orange, while the value stays at 1000 and the rounded text does not change.
    const Case cases[] = {
        {15, 0, 0, "accent", "Nothing of your 15 GB limit · the sync folder ▸ Orvane"},
        {12.7, 6'350'000'000, 500, "accent", "6.35 GB of your 12 GB limit · the sync folder ▸ Orvane"},
        {5, 5'000'000'000, 1000, "accent", "5 GB of your 5 GB limit · the sync folder ▸ Orvane"},
        {5, 5'000'000'001, 1000, "orange", "5 GB of your 5 GB limit · the sync folder ▸ Orvane"},
    };
    makeFolder();
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setRules([&](sync::SyncRules& rules) {
            rules.limitGB = c.limitGB;
            // Keeps the Up Next rule from adding wishes of its own while the usage is measured.
            rules.upNextCount = 0;
        });
        // Drops the record left by the previous case, then creates the folder's structure again,
        // so only this case's bytes are counted.
        std::filesystem::remove_all(folder.meta());
        folder.create();
        if (c.bytes > 0)
            putInFolder("ccccccccccc", c.bytes);
        poll();
        // The fraction of the limit counts in bytes: 12.7 gives 12,700,000,000.
        EXPECT_EQ(SyncPage::limitBytes(sync()), static_cast<std::int64_t>(c.limitGB * 1e9));
        EXPECT_EQ(find<QProgressBar>("sync-usage-bar")->value(), c.value);
        EXPECT_EQ(find<QProgressBar>("sync-usage-bar")->property("tint").toString(), c.tint);
        EXPECT_EQ(text("sync-usage-text"), c.text);
    }
    EXPECT_EQ(SyncPage::limitBytes(sync()), 5'000'000'000);
}

TEST_F(SyncPageTest, ShowInFolderRevealsTheVideosArea) {
    makeFolder();
    poll();
    showPage();
    find<QPushButton>("sync-show-in-folder")->click();
    // The button reveals the folder that holds the videos, not the sync folder's root.
    EXPECT_EQ(revealed, QStringList{QString::fromStdString(folder.videos().string())});
}

TEST_F(SyncPageTest, OneCardPerOtherDevice) {
    makeFolder();
    // The fake phone writes the record in the phone's own file form.
    phone({"device", "--device", "PHONE-1", "--name", "Ann's iPhone", "--kind", "iphone",
           "aaaaaaaaaaa", "bbbbbbbbbbb"});
    // The last argument is the record's age in seconds: 5 * 60 is read back as 5 minutes ago, and
    // 2 * 86400 as 2 days ago.
    device("TABLET-1", "Studio iPad", sync::SyncDevice::Kind::ipad, {}, 5 * 60);
    device("MAC-2", "Other Mac", sync::SyncDevice::Kind::mac, {"aaaaaaaaaaa"}, 2 * 86400);
    poll();
    showPage();
    ASSERT_TRUE(shows("sync-devices"));
    const auto cards = find("sync-devices")->findChildren<DeviceCard*>();
    ASSERT_EQ(cards.size(), 3);
    // Keyed by name, so the checks do not depend on the order of the cards.
    std::map<QString, const DeviceCard*> byName;
    for (const DeviceCard* card : cards)
        byName[card->name()] = card;
    EXPECT_EQ(byName.at("Ann's iPhone")->symbol(), "iphone");
    // The phone tool sets the time of its own record, so only the part before the age is compared.
    EXPECT_THAT(byName.at("Ann's iPhone")->summary().toStdString(),
                ::testing::StartsWith("2 downloaded · seen "));
    EXPECT_EQ(byName.at("Studio iPad")->symbol(), "ipad");
    EXPECT_EQ(byName.at("Studio iPad")->summary(), "0 downloaded · seen 5 minutes ago");
    EXPECT_EQ(byName.at("Other Mac")->symbol(), "iphone");
    EXPECT_EQ(byName.at("Other Mac")->summary(), "1 downloaded · seen 2 days ago");

    // A card keeps its widget across polls.
    const DeviceCard* studio = byName.at("Studio iPad");
    // Deleting a device's record file is enough to make its card go at the next poll.
    std::filesystem::remove(folder.deviceFile("MAC-2"));
    poll();
    EXPECT_EQ(find("sync-devices")->findChildren<DeviceCard*>().size(), 2);
    // Compares the pointer, so a page that rebuilt its cards on each poll would fail here even
    // with the same names.
    EXPECT_TRUE(find("sync-devices")->findChildren<DeviceCard*>().contains(studio));
}

class DevicesItemTest : public SyncViewFixture {
protected:
    DevicesItem& showItem() {
        item = new DevicesItem(views(), sync());
        host(*item, {260, 80});
        settle(0);
        return *item;
    }
    QLabel* label(const char* name) const {
        return item->findChild<QLabel*>(QString::fromLatin1(name));
    }
    DevicesItem* item = nullptr;
};

TEST_F(DevicesItemTest, ShowsTheSizeOnlyWithSomethingInTheFolder) {
    makeFolder();
    poll();
    showItem();
    // With an empty folder the size label exists but is hidden, and so is the sending part, since
    // no send is running.
    EXPECT_FALSE(label("sync-devices-item-size")->isVisibleTo(item));
    EXPECT_FALSE(item->findChild<QWidget*>("sync-devices-item-sending")->isVisibleTo(item));
    EXPECT_EQ(label("sync-devices-item-label")->text(), "iPhone & iPad");
    libraryVideo("aaaaaaaaaaa");
    putInFolder("aaaaaaaaaaa", 1'200'000'000);
    poll();
    EXPECT_TRUE(label("sync-devices-item-size")->isVisibleTo(item));
    EXPECT_EQ(label("sync-devices-item-size")->text(), "1.2 GB");
}

TEST_F(DevicesItemTest, WhileSendingCountsTheUnheldWaitingVideos) {
    makeFolder();
    // Up Next: two short videos fit the limit, one very long one is held.
    setRules([](sync::SyncRules& rules) {
        // Ten places are more than the three videos used, so only the size limit can hold one
        // back.
        rules.upNextCount = 10;
        rules.limitGB = 5;
    });
    // The send starts before the row is made, so the row must pick up a running send when it is
    // built.
    startHeldSend("sending.one");
    showItem();
    QWidget* sending = item->findChild<QWidget*>("sync-devices-item-sending");
    ASSERT_TRUE(sending->isVisibleTo(item));
    // Nothing else is waiting yet, so the text has no count.
    EXPECT_EQ(label("sync-devices-item-sending-text")->text(), "Sending to iCloud");
    EXPECT_EQ(item->findChild<QProgressBar*>("sync-devices-item-progress")->value(), 0);

    libraryVideo("aaaaaaaaaaa", 60);
    libraryVideo("bbbbbbbbbbb", 60);
    // 400 hours is 1,440,000 seconds. Under a 5 GB limit that leaves about 3.5 kB per second, too
    // little for the video to fit, so it is held.
    libraryVideo("hhhhhhhhhhh", 400 * 3600.0);
    Organization org = library->org();
    // The long video comes first on purpose: being held must not stop the two shorter ones behind
    // it from counting as ready.
    org.upNext = {"hhhhhhhhhhh", "aaaaaaaaaaa", "bbbbbbbbbbb"};
    library->setOrg(org);
    poll();
    // The queue lists waiting videos, the held one included, but not the one being sent.
    ASSERT_EQ(sync().queue().size(), 3u);
    for (const Sync::Want& want : sync().queue())
        EXPECT_EQ(want.held.has_value(), want.id == "hhhhhhhhhhh") << want.id.toStdString();
    // The 3 is the running send plus the two unheld videos. It matches the queue's size only by
    // chance, as the held one is left out.
    EXPECT_EQ(label("sync-devices-item-sending-text")->text(), "Sending 1 of 3 to iCloud");

    // Only the held one left waiting.
    org.upNext = {"hhhhhhhhhhh"};
    library->setOrg(org);
    poll();
    ASSERT_EQ(sync().queue().size(), 1u);
    ASSERT_TRUE(sync().queue().front().held);
    // With no unheld video waiting, the count disappears although the queue is not empty.
    EXPECT_EQ(label("sync-devices-item-sending-text")->text(), "Sending to iCloud");

    downloads->setPortableProgress("sending.one", 0.25);
    settle(0);
    // This bar also runs to 1000, so a progress of 0.25 becomes 250.
    EXPECT_EQ(item->findChild<QProgressBar*>("sync-devices-item-progress")->value(), 250);
}

} // namespace
