// Pictures of the library side's sidebar caught part-way through its
// transitions, on the virtual animation clock so each lands on an exact
// frame: the Offline row's group coming in from under its title, its count
// rolling, its bar running on and the group going back up; then the
// sidebar hidden and shown, the page gliding over it. Part of the
// BrowseScreenshots tool; run under Xvfb.
#include "AnimationClock.h"
#include "Browse/BrowseViews.h"
#include "Browse/OfflineItem.h"
#include "BrowseFixture.h"
#include "LibraryWindowShot.h"
#include "Player/WindowState.h"
#include "Screenshots.h"
#include "Shell/MainWindow.h"

#include <QIcon>
#include <QPixmap>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;
using Screenshots::save;

namespace {

class SidebarMotionScreenshots : public BrowseFixture {};

TEST_F(SidebarMotionScreenshots, OfflineRowAndSidebarToggle) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (int i = 0; i < 6; ++i)
        store(QStringLiteral("video-%1").arg(i), QStringLiteral("Video number %1").arg(i), 900);
    markDownloaded(QStringLiteral("video-0"), 1'234'000'000);
    makeCollection(QStringLiteral("Trips & Travel"), {QStringLiteral("video-0")});
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));
    BrowseViews::install(*browseEnv);
    const auto window = showLibraryWindow(*defaults, *browseEnv);
    MainWindow& main = *window;
    AnimationClock frames;
    frames.advance(1s);
    settle(300);
    frames.advance(1s);

    auto* offline = main.findChild<OfflineItem*>();
    ASSERT_NE(offline, nullptr);
    // The Offline row and what lies below it, enlarged.
    const auto saveRow = [&](const char* name) {
        const QPoint at = offline->mapTo(&main, QPoint(0, -4));
        const QPixmap row = main.grab(QRect(at, QSize(offline->width(), 90)));
        save(row.scaled(row.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation), name);
    };
    const auto setFraction = [&](const QString& id, double fraction) {
        downloads->setActive(id, Downloads::Active{fraction, {}, nullptr, {}, nullptr});
        settle(0);
    };
    saveRow("motion-offline-idle.png");
    downloads->request(QStringLiteral("video-3"));
    downloads->request(QStringLiteral("video-4"));
    settleDownloads();
    setFraction(QStringLiteral("video-3"), 0.3);
    frames.advance(32ms);
    saveRow("motion-offline-in-1.png");
    frames.advance(32ms);
    saveRow("motion-offline-in-2.png");
    frames.advance(1s);
    saveRow("motion-offline-in-3.png");

    downloads->request(QStringLiteral("video-5"));
    settleDownloads();
    frames.advance(80ms);
    saveRow("motion-offline-count-1.png");
    frames.advance(1s);
    setFraction(QStringLiteral("video-3"), 0.9);
    frames.advance(200ms);
    saveRow("motion-offline-bar-1.png");
    frames.advance(1s);
    saveRow("motion-offline-bar-2.png");

    for (const char* id : {"video-4", "video-5"})
        downloads->cancel(QString::fromLatin1(id));
    finishJob(QStringLiteral("video-3"));
    frames.advance(48ms);
    saveRow("motion-offline-out-1.png");
    frames.advance(1s);
    saveRow("motion-offline-out-2.png");

    defaults->set(QStringLiteral("showSidebar"), false);
    settle(0);
    frames.advance(32ms);
    save(main, "motion-sidebar-hide-1.png");
    frames.advance(32ms);
    save(main, "motion-sidebar-hide-2.png");
    frames.advance(1s);
    save(main, "motion-sidebar-hidden.png");
    defaults->set(QStringLiteral("showSidebar"), true);
    settle(0);
    frames.advance(48ms);
    save(main, "motion-sidebar-show-1.png");
    frames.advance(1s);
}

} // namespace
