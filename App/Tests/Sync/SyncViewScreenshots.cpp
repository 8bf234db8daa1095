// Takes pictures of the device-sync views for a person to look at: the
// iPhone & iPad page without a sync folder and with one (both boxes with
// every kind of row), the sidebar row, the save popover's switch and the
// video menu's Share submenu. Run under Xvfb; writes PNG files into the
// folder given (default /tmp).
#include "Screenshots.h"
#include "Shell/ElidedLabel.h"
#include "Sync/DevicesItem.h"
#include "Sync/ICloudToggle.h"
#include "Sync/SyncMenuItems.h"
#include "Sync/SyncPage.h"
#include "SyncPolling.h"
#include "SyncViewFixture.h"
#include "TaskOutcome.h"

#include <QIcon>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

using namespace orvane;
using namespace orvane::testing;
using Screenshots::save;
using Screenshots::saveScreen;

namespace {

// Adds nothing to the fixture; it only gives the case a suite name of its own.
class SyncViewScreenshots : public SyncViewFixture {};

// One long case whose state builds up: each picture shows what the steps before it left behind, so
// moving a step changes the later pictures too.
TEST_F(SyncViewScreenshots, Views) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Polled before makeFolder(), so the first page is drawn for an engine that has found no
    // folder.
    poll();
    QTemporaryDir home;
    {
        // The inner scope destroys this window, and the page in it, before the folder is made and
        // filled.
        QWidget setupWindow;
        auto* layout = new QVBoxLayout(&setupWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SyncPage(views(), sync(), home.path()));
        setupWindow.resize(1100, 820);
        setupWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&setupWindow));
        settle(300);
        save(setupWindow, "sync-setup.png");
    }

    makeFolder();
    setRules([](sync::SyncRules& rules) {
        rules.upNextCount = 3;
        rules.limitGB = 15;
    });
    const char* titles[] = {"Building a tiny synthesiser from scratch",
                            "Morning walk & coffee",
                            "The history of typefaces",
                            "Ten minutes of rain",
                            "How bridges stand up",
                            "Mountains at dusk"};
    const char* ids[] = {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc",
                         "ddddddddddd", "eeeeeeeeeee", "fffffffffff"};
    // The lengths rise by 15 minutes, from 1200 seconds for the first video to 5700 for the sixth.
    for (int i = 0; i < 6; ++i)
        store(QString::fromLatin1(ids[i]), QString::fromUtf8(titles[i]), 1200 + i * 900.0,
              i == 1 ? 400 : 0, i == 2);
    // The videos are in the library already, so these calls only mark them as sent and write their
    // copies. The third has no height, which gives the page a record without one.
    putInFolder("aaaaaaaaaaa", 1'234'000'000, "av01.0.08M.08", 1080);
    putInFolder("bbbbbbbbbbb", 612'000'000, "avc1.640028", 720);
    putInFolder("ccccccccccc", 98'000'000, "avc1.640028");
    // Seen five minutes ago, against a full day (86400 seconds) for the tablet.
    device("PHONE-1", "Ann's iPhone", sync::SyncDevice::Kind::iphone,
           {"aaaaaaaaaaa", "bbbbbbbbbbb"}, 5 * 60);
    device("TABLET-1", "Studio iPad", sync::SyncDevice::Kind::ipad, {"bbbbbbbbbbb"}, 86400);
    phone({"positions", "--device", "TABLET-1", "--name", "Studio iPad", "bbbbbbbbbbb=900"});
    poll();

    // A send that fails (the fake engine cannot resolve the video), then
    // one that stays running.
    answer("resolve", json::Value{{"error", "ERROR: This video is unavailable"}});
    store("ggggggggggg", "Failing video");
    sync().markSent({"ggggggggggg"}, "Sent by hand");
    orvane::testing::pollAndWait(sync());
    // The failure must be in before startHeldSend(), which insists that the one running send is
    // its own.
    ASSERT_TRUE(waitUntil([&] { return sync().failed().contains("ggggggggggg"); }, 30000));
    startHeldSend("sending.one");
    // Set by hand, since the real copy is over by now and the pictures should show a send partway
    // through.
    downloads->setPortableProgress("sending.one", 0.456);
    // The three copies claim 1.944 GB together, far below the limit of 15, so it takes a video of
    // enormous length, here 1,440,000 seconds, to go past it.
    store("hhhhhhhhhhh", "A whole season of lectures", 400 * 3600.0);
    // Changes a copy and sets it back whole, so the rest of the organization stays as it was.
    Organization org = library->org();
    org.upNext = {"ddddddddddd", "hhhhhhhhhhh"};
    library->setOrg(org);
    // Stays waiting, because the held send is still the one running.
    sync().markSent({"eeeeeeeeeee"}, "Sent by hand");
    // The slow answers are set before the request is written, so the poll that takes it up already
    // meets them.
    for (const char* op : {"contents", "list", "page", "match", "peek"})
        answer(op, json::Value{{"delay", 30}});
    phoneAddRequest("https://example.com/watch/a-talk", "Ann's iPhone");
    poll();
    settle(300);

    QWidget pageWindow;
    auto* layout = new QVBoxLayout(&pageWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SyncPage(views(), sync(), home.path());
    layout->addWidget(page);
    pageWindow.resize(1100, 980);
    pageWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pageWindow));
    settle(500);
    save(pageWindow, "sync-full.png");
    save(*page->widget(), "sync-full-content.png");

    // The sidebar row while sending, and the popover's switch.
    QWidget side;
    side.setObjectName(QStringLiteral("sidebar-sample"));
    auto* sideLayout = new QVBoxLayout(&side);
    sideLayout->addWidget(new DevicesItem(views(), sync()));
    // The id is captured by value in the returned function, which the toggle keeps after this call
    // has ended.
    const auto toggleFor = [](QString id) {
        return [id] {
            return std::optional<QString>(id);
        };
    };
    sideLayout->addSpacing(16);
    // The four toggles differ by what happened above: a video with a copy in the folder, one being
    // sent, one whose send failed, and one that is in the library but was never sent.
    sideLayout->addWidget(new ICloudToggle(views(), sync(), toggleFor("aaaaaaaaaaa")));
    sideLayout->addWidget(new ICloudToggle(views(), sync(), toggleFor("sending.one")));
    sideLayout->addWidget(new ICloudToggle(views(), sync(), toggleFor("ggggggggggg")));
    sideLayout->addWidget(new ICloudToggle(views(), sync(), toggleFor("fffffffffff")));
    side.resize(300, 320);
    side.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&side));
    settle(300);
    save(side, "sync-side.png");

    // The Share submenu of one video, open.
    QMenu menu(&pageWindow);
    SyncMenuItems::fill(views(), sync(), presenter, menu, {QStringLiteral("aaaaaaaaaaa")});
    // popup() returns at once, where exec() would block the case until the menu closed.
    menu.popup(pageWindow.mapToGlobal(QPoint(300, 200)));
    settle(300);
    QMenu* share = menu.findChild<QMenu*>(QStringLiteral("sync-share-menu"));
    ASSERT_NE(share, nullptr);
    menu.setActiveAction(share->menuAction());
    share->popup(menu.mapToGlobal(QPoint(menu.width(), 0)));
    settle(400);
    // Menus are top-level windows of their own, so a picture of pageWindow alone would leave them
    // out.
    saveScreen(pageWindow, "sync-share-menu.png");
    share->close();
    menu.close();
    // Takes the held send back and waits for it to end, so that teardown does not begin in the
    // middle of it.
    sync().markUnsent({QStringLiteral("sending.one")});
    waitUntil([&] { return !sync().sending(); }, 30000);
}

} // namespace

int main(int argc, char* argv[]) {
    return Screenshots::runCases(argc, argv);
}
