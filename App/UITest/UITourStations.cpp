#include "UITest/UITourStations.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/CaptionSourceText.h"
#include "Player/PlayerModel.h"
#include "SelfTest/SelfTestRun.h"
#include "Shell/HoverTipDebug.h"
#include "UITest/UITourCollection.h"
#include "UITest/UITourFullScreen.h"
#include "UITest/UITourRun.h"
#include "UITest/UITourShot.h"
#include "UITest/ViewLookup.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace orvane::UITour {

namespace {

constexpr int wideWidth = 1440;
// A narrow window that still has room for the player's side panel.
constexpr int narrowWithRoomForThePanel = 1024;

QCoro::Task<> shootIn(UITourRun& run, QString name, QWidget* window = nullptr) {
    auto shot = shoot(run.context, std::move(name), window);
    co_await std::move(shot);
}

void setDefault(const UITourRun& run, const QString& key, const QString& value) {
    if (run.context.defaults)
        run.context.defaults->set<QString>(key, value);
}

QString captionsTip(const CaptionTrack& track) {
    return QStringLiteral("Hide captions (C). Showing ") +
           captionNameAndSource(track, QStringLiteral(", "));
}

QCoro::Task<> captionsStation(UITourRun& run) {
    PlayerModel& model = run.model;
    auto waiting = run.waitUntil(3, [&model] { return model.captionText().has_value(); });
    co_await std::move(waiting);
    if (const auto& track = model.captionTrack())
        HoverTipDebug::shared().setForced(captionsTip(*track));
    model.setPanel(PlayerPanel::transcript);
    QRect captionsFrame;
    if (run.main) {
        captionsFrame = run.main->geometry();
        run.setMainFrame(QRect(captionsFrame.topLeft(), QSize(wideWidth, captionsFrame.height())));
    }
    auto shot = shootIn(run, QStringLiteral("08-captions"));
    co_await std::move(shot);
    if (run.main)
        run.setMainFrame(captionsFrame);
    HoverTipDebug::shared().setForced(std::nullopt);
    model.setShowCaptions(run.captionsWere);
}

QCoro::Task<> bookmarkAndPreviewStations(UITourRun& run) {
    PlayerModel& model = run.model;
    model.setPanel(PlayerPanel::notes);
    model.addBookmark();
    auto here = shootIn(run, QStringLiteral("08-bookmark-here"));
    co_await std::move(here);
    if (const auto& bookmark = model.bookmarkHere())
        model.deleteBookmark(*bookmark);
    else
        model.addBookmark();
    auto removed = shootIn(run, QStringLiteral("08-bookmark-removed"));
    co_await std::move(removed);

    auto waiting = run.waitUntil(15, [&model] { return model.storyboard().has_value(); });
    co_await std::move(waiting);
    HoverTipDebug::shared().setTimelineHover(0.42);
    auto settling = run.pause(1500);
    co_await std::move(settling);
    auto preview = shootIn(run, QStringLiteral("08-timeline-preview"));
    co_await std::move(preview);
    HoverTipDebug::shared().setTimelineHover(std::nullopt);
}

QCoro::Task<> savePopoverStation(UITourRun& run) {
    run.model.setShowSave(true);
    auto opening = run.pause(700);
    co_await std::move(opening);
    auto own = shootIn(run, QStringLiteral("10-save-popover"), UITest::popover());
    co_await std::move(own);
    auto window = shootIn(run, QStringLiteral("10-save-popover-window"), run.main);
    co_await std::move(window);
}

QCoro::Task<> channelStation(UITourRun& run) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    if (!model.meta() || !model.meta()->channelURL)
        co_return;
    const QString url = *model.meta()->channelURL;
    const QString key = Library::channelKey(url);
    const bool wasFollowing = library.isFollowing(url);
    if (!wasFollowing)
        library.follow(url, model.meta()->channel);
    auto refreshing = model.refreshChannel(key);
    co_await std::move(refreshing);
    model.setPage(LibraryPage::channel(key));
    auto shot = shootIn(run, QStringLiteral("10-library-channel") + run.suffix);
    co_await std::move(shot);
    if (!wasFollowing)
        library.unfollow(key);
}

QCoro::Task<UITourCollection> librarySection(UITourRun& run) {
    PlayerModel& model = run.model;
    const UITourCollection tour = UITourCollection::make(model.library(), model.entryID());
    model.setMode(AppMode::library);
    const std::pair<const char*, LibraryPage> pages[] = {
        {"home", LibraryPage::home()},
        {"upnext", LibraryPage::of(LibraryPage::Kind::upNext)},
        {"all", LibraryPage::of(LibraryPage::Kind::all)},
        {"collection", LibraryPage::collection(tour.id)},
        {"offline", LibraryPage::of(LibraryPage::Kind::offline)},
        {"devices", LibraryPage::of(LibraryPage::Kind::devices)},
        {"search", LibraryPage::of(LibraryPage::Kind::search)},
    };
    for (const auto& [name, page] : pages) {
        model.setPage(page);
        auto shot = shootIn(run, QStringLiteral("10-library-") + QLatin1String(name) + run.suffix);
        co_await std::move(shot);
    }
    auto channel = channelStation(run);
    co_await std::move(channel);
    setDefault(run, QStringLiteral("libraryLayout"), QStringLiteral("list"));
    model.setPage(LibraryPage::of(LibraryPage::Kind::all));
    auto list = shootIn(run, QStringLiteral("10-library-list") + run.suffix);
    co_await std::move(list);
    co_return tour;
}

QCoro::Task<> panelStations(UITourRun& run, const UITourCollection& tour) {
    PlayerModel& model = run.model;
    setDefault(run, QStringLiteral("libraryLayout"), QStringLiteral("grid"));
    model.setMode(AppMode::player);
    tour.putBack(model.library(), model.entryID());
    if (run.main) {
        run.panelsFrame = run.main->geometry();
        if (run.panelsFrame.width() < wideWidth)
            run.resizeMain(QSize(wideWidth, run.panelsFrame.height()));
    }
    for (PlayerPanel panel : {PlayerPanel::chapters, PlayerPanel::transcript, PlayerPanel::notes,
                              PlayerPanel::upNext, PlayerPanel::comments, PlayerPanel::info}) {
        model.setPanel(panel);
        if (panel == PlayerPanel::comments) {
            auto loading = run.waitUntil(30, [&model] {
                return model.commentsState() == TranscriptState::ready ||
                       model.commentsState() == TranscriptState::unavailable;
            });
            co_await std::move(loading);
        }
        auto shot =
            shootIn(run, QStringLiteral("04-player-") + rawValue(panel).toLower() + run.suffix);
        co_await std::move(shot);
    }
    model.setPanel(PlayerPanel::chapters);
}

QCoro::Task<> shortcutsAndSettingsStations(UITourRun& run) {
    PlayerModel& model = run.model;
    model.setShowShortcuts(true);
    auto opening = run.pause(600);
    co_await std::move(opening);
    auto shortcuts =
        shootIn(run, QStringLiteral("05-shortcuts") + run.suffix, UITest::sheetOr(run.main));
    co_await std::move(shortcuts);
    model.setShowShortcuts(false);

    for (const char* tab : {"general", "ack"}) {
        setDefault(run, QStringLiteral("settingsTab"), QLatin1String(tab));
        model.raiseOpenSettings();
        auto showing = run.pause(900);
        co_await std::move(showing);
        QWidget* settings = UITest::settingsWindow();
        auto shot = shootIn(run, QStringLiteral("06-settings-") + QLatin1String(tab) + run.suffix,
                            settings);
        co_await std::move(shot);
        if (settings)
            settings->close();
    }
}

QCoro::Task<> pass(UITourRun& run) {
    auto library = librarySection(run);
    const UITourCollection tour = co_await std::move(library);
    auto panels = panelStations(run, tour);
    co_await std::move(panels);
    auto rest = shortcutsAndSettingsStations(run);
    co_await std::move(rest);
    if (run.main)
        run.setMainFrame(run.panelsFrame);
}

QCoro::Task<> narrowStations(UITourRun& run) {
    run.appearance.set(UITourAppearance::Kind::none);
    if (!run.main)
        co_return;
    // The window keeps itself at least 900 × 600, and its layouts at the
    // minimum of their content; the narrow shots show what lies below that.
    for (QWidget* widget :
         {run.main.data(), run.main->findChild<QWidget*>(QStringLiteral("main.body"))}) {
        if (!widget)
            continue;
        widget->setMinimumSize(0, 0);
        if (QLayout* layout = widget->layout())
            layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    run.resizeMain(QSize(600, 400));
    auto narrow = shootIn(run, QStringLiteral("07-narrow"));
    co_await std::move(narrow);
    // At 600 the panel has no room and is hidden either way; the hidden
    // panel is shown at a width that has room for it, so the shot shows
    // what hiding it does.
    run.model.setShowPanel(false);
    run.resizeMain(QSize(narrowWithRoomForThePanel, 400));
    auto noPanel = shootIn(run, QStringLiteral("07-narrow-no-panel"));
    co_await std::move(noPanel);
}

} // namespace

QCoro::Task<> laterStations(UITourRun& run) {
    PlayerModel& model = run.model;
    auto captions = captionsStation(run);
    co_await std::move(captions);
    auto bookmarks = bookmarkAndPreviewStations(run);
    co_await std::move(bookmarks);
    if (run.context.environment(QStringLiteral("ORVANE_TOUR_FULLSCREEN")) == QStringLiteral("1")) {
        auto full = fullScreen(run.context, model);
        co_await std::move(full);
    }
    auto save = savePopoverStation(run);
    co_await std::move(save);
    model.setShowSave(false);
    run.suffix.clear();
    auto light = pass(run);
    co_await std::move(light);

    run.appearance.set(UITourAppearance::Kind::dark);
    run.suffix = QStringLiteral("-dark");
    auto dark = pass(run);
    co_await std::move(dark);

    auto narrow = narrowStations(run);
    co_await std::move(narrow);

    run.context.print(QStringLiteral("tour done: ") + run.folder);
    model.persistPosition();
    // The process ends without releasing the store: the file alone then
    // holds everything the tour changed.
    model.library().waitForWholeFile();
    if (run.context.exit)
        run.context.exit(0);
    else
        SelfTest::endProcess(0);
}

} // namespace orvane::UITour
