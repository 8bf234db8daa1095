/*
 * Drives the player window and the sidebar with synthetic keys and presses and records the
 * outcomes as named checks. The usual pattern is to act, wait with outcome until the model or the
 * screen has followed or time runs out, then test the condition again for run.check. The order in
 * nowPlayingStations matters: the save stations run in player mode, the title bar stations switch
 * to library mode, and the sidebar stations continue there. sidebarStations stores the list it
 * finds in run.sidebarList, which selectSidebarRow reads. The stations share one model and one
 * fixture video, so a state left behind by one is the starting point of the next.
 */
#include "UITest/NowPlayingStations.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Sync/Sync.h"
#include "UITest/AnchorRegistry.h"
#include "UITest/Diagnostics.h"
#include "UITest/MenuProbe.h"
#include "UITest/StationSteps.h"
#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QMainWindow>
#include <QTreeView>
#include <array>
#include <functional>
#include <optional>

namespace orvane::UITest {

namespace {

QString panelCaseName(PlayerPanel panel) {
    switch (panel) {
    case PlayerPanel::chapters:
        return QStringLiteral("chapters");
    case PlayerPanel::transcript:
        return QStringLiteral("transcript");
    case PlayerPanel::notes:
        return QStringLiteral("notes");
    case PlayerPanel::upNext:
        return QStringLiteral("upNext");
    case PlayerPanel::comments:
        return QStringLiteral("comments");
    case PlayerPanel::info:
        return QStringLiteral("info");
    }
    // Reached only by a value outside the listed cases, since each of them returns.
    return {};
}

// The current frame of a registered anchor, or none when the anchor is not live, so that callers
// can tell a missing control from one that moved.
std::optional<QRect> spot(const QString& id) {
    const Anchor anchor = AnchorRegistry::shared().resolve(id);
    if (!anchor.isLive())
        return std::nullopt;
    return anchor.frame();
}

QString leftEdge(const std::optional<QRect>& frame) {
    return frame ? QString::number(frame->x()) : QStringLiteral("–");
}

// The save popover as the model and the screen have it: a check of its
// opening passes only when both show it open, of its closing only when
// neither does.
bool popoverOpen(const PlayerModel& model) {
    return model.showSave() && popover();
}

bool popoverClosed(const PlayerModel& model) {
    return !model.showSave() && !popover();
}

QString popoverState(const PlayerModel& model) {
    return QStringLiteral("showSave ") +
           (model.showSave() ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", popover ") +
           (popover() ? QStringLiteral("shown") : QStringLiteral("none"));
}

// A checkbox of the popover as the check's detail: ticked, unticked or
// missing.
QString tickState(const QString& id) {
    const std::optional<bool> ticked = isTicked(id);
    return id + QLatin1Char(' ') +
           (!ticked   ? QStringLiteral("missing")
            : *ticked ? QStringLiteral("ticked")
                      : QStringLiteral("unticked"));
}

// How long a station waits for the outcome of its click or key: the window
// answers on a later turn of the event loop, late on a busy machine.
constexpr double outcomeWait = 3;

// Waits until the outcome a station checks is there, for at most
// outcomeWait; the station tests its condition itself afterwards.
QCoro::Task<> outcome(std::function<bool()> condition) {
    auto waiting = waitUntil(outcomeWait, std::move(condition));
    co_await std::move(waiting);
}

// The title of the File menu's Save item, none without the item.
std::optional<QString> saveTitle(QWidget* window) {
    const QAction* item = saveItem(window);
    return item ? std::optional<QString>(itemTitle(item)) : std::nullopt;
}

// Sends one key with Ctrl held unless modifiers say otherwise. On macOS Qt reports the Command key
// as ControlModifier, hence the ⌘ in the check names.
QCoro::Task<> shortcut(Qt::Key pressed, QString text, QWidget* window = nullptr,
                       Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    auto pressing = key(pressed, text, modifiers, window);
    co_await std::move(pressing);
}

// Tests each way of opening the Saved popover, then each control inside it. The popover has to be
// closed before an opening is tested, or the check would pass without the action, and has to stay
// open while its checkboxes and buttons are pressed.
QCoro::Task<> saveStations(RunState& run) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    const QString& fixture = run.fixture;

    auto saving = shortcut(Qt::Key_D, QStringLiteral("d"));
    co_await std::move(saving);
    auto opened1 = outcome([&model] { return popoverOpen(model); });
    co_await std::move(opened1);
    // The detail names an inactive app first, because that explains a shortcut without effect
    // better than the popover's state does.
    run.check(QStringLiteral("⌘D opens Saved"), popoverOpen(model),
              !run.active          ? QStringLiteral("app not active")
              : popoverOpen(model) ? QString()
                                   : popoverState(model));
    // Closed through the model, whether or not the shortcut worked, so the next opening starts
    // from a closed popover.
    model.setShowSave(false);
    auto waited1 = pause(500);
    co_await std::move(waited1);

    // The Playback title and the enabled state of Save… are only reported, not checked. A missing
    // menu or item prints as "-" or false.
    const QMenu* playback = windowMenu(run.window, QStringLiteral("Playback"));
    const QAction* first =
        playback && !playback->actions().isEmpty() ? playback->actions().first() : nullptr;
    const QAction* save = saveItem(run.window);
    say(QStringLiteral("uitest: Playback menu says ") +
        (first ? itemTitle(first) : QStringLiteral("-")) + QStringLiteral(" while ") +
        (model.isPlaying() ? QStringLiteral("playing") : QStringLiteral("paused")) +
        QStringLiteral("; Save… enabled ") +
        (save && save->isEnabled() ? QStringLiteral("true") : QStringLiteral("false")));

    // Membership is changed directly in the library here, so this check is about the menu title
    // following it and not about the popover. Taking the video out again also gives the Watch
    // Later checkbox test below its unticked start.
    library.addToCollection({fixture}, Library::watchLaterID());
    auto renamed1 =
        outcome([&run] { return saveTitle(run.window) == QStringLiteral("Saved…"); });
    co_await std::move(renamed1);
    // Read before the removal, as the title is expected to change back after it. A missing item
    // gives none, which equals neither expected title.
    const std::optional<QString> savedTitle = saveTitle(run.window);
    library.removeFromCollection({fixture}, Library::watchLaterID());
    auto renamed2 =
        outcome([&run] { return saveTitle(run.window) == QStringLiteral("Save…"); });
    co_await std::move(renamed2);
    const QAction* unsavedItem = saveItem(run.window);
    const std::optional<QString> unsavedTitle = saveTitle(run.window);
    // Takes the part after the last plus sign: "Ctrl+D" becomes "D" and then "d". It appears only
    // in the check's detail.
    const QString keyText =
        unsavedItem ? unsavedItem->shortcut().toString().section(QLatin1Char('+'), -1).toLower()
                    : QStringLiteral("-");
    run.check(QStringLiteral("File ▸ Save… follows what's playing"),
              savedTitle == QStringLiteral("Saved…") && unsavedTitle == QStringLiteral("Save…"),
              savedTitle.value_or(QStringLiteral("-")) + QStringLiteral(" / ") +
                  unsavedTitle.value_or(QStringLiteral("-")) + QStringLiteral(", ⌘") + keyText);

    // Skipped while the popover is still open, since the check would then pass whatever the item
    // does.
    if (QAction* item = saveItem(run.window); item && !model.showSave()) {
        // As when the user chooses it in the menu.
        item->activate(QAction::Trigger);
        auto opened2 = outcome([&model] { return popoverOpen(model); });
        co_await std::move(opened2);
        run.check(QStringLiteral("File ▸ Save… opens Saved"), popoverOpen(model),
                  popoverOpen(model) ? QString() : popoverState(model));
        model.setShowSave(false);
        auto waited5 = pause(500);
        co_await std::move(waited5);
    }
    // No closing step follows this one: the checkbox stations below need the popover open.
    if (!model.showSave()) {
        auto clicked1 = press(QStringLiteral("save"));
        co_await std::move(clicked1);
        auto opened3 = outcome([&model] { return popoverOpen(model); });
        co_await std::move(opened3);
        run.check(QStringLiteral("the Save button opens Saved"), popoverOpen(model),
                  popoverOpen(model) ? QString() : popoverState(model));
    }

    // Without this, a fixture already first in Up Next would let the Play Next check pass before
    // its button did anything.
    library.removeFromUpNext({fixture});
    const QString watchLaterBox = QStringLiteral("save-c-Watch Later");
    // In the collection, and its checkbox says so.
    const auto inWatchLater = [&](bool in) {
        // isTicked gives none for a missing checkbox, and none equals neither true nor false. The
        // condition therefore fails in both directions when the box is not there.
        return library.watchLater().videos.contains(fixture) == in && isTicked(watchLaterBox) == in;
    };
    auto clicked2 = press(watchLaterBox);
    co_await std::move(clicked2);
    auto added = outcome([&] { return inWatchLater(true); });
    co_await std::move(added);
    run.check(QStringLiteral("Saved ▸ Watch Later"), inWatchLater(true),
              inWatchLater(true) ? QString() : tickState(watchLaterBox));
    // The same box is pressed again, so this step depends on the first press having ticked it.
    auto clicked3 = press(watchLaterBox);
    co_await std::move(clicked3);
    auto removed = outcome([&] { return inWatchLater(false); });
    co_await std::move(removed);
    run.check(QStringLiteral("Saved ▸ Watch Later again removes it"), inWatchLater(false),
              inWatchLater(false) ? QString() : tickState(watchLaterBox));

    // Read afresh each time: a change of Up Next replaces the list.
    const auto playsNext = [&library, &fixture] {
        // Play Next means the very front of the queue; being somewhere in it is not enough.
        const QStringList& upNext = library.org().upNext;
        return !upNext.isEmpty() && upNext.first() == fixture;
    };
    const auto outOfUpNext = [&library, &fixture] {
        return !library.org().upNext.contains(fixture);
    };
    auto clicked4 = press(QStringLiteral("save-playnext"));
    co_await std::move(clicked4);
    auto queuedNext = outcome(playsNext);
    co_await std::move(queuedNext);
    run.check(QStringLiteral("Saved ▸ Play Next"), playsNext());
    auto clicked5 = press(QStringLiteral("save-upnext-remove"));
    co_await std::move(clicked5);
    auto unqueued = outcome(outOfUpNext);
    co_await std::move(unqueued);
    run.check(QStringLiteral("Saved ▸ Remove from Up Next"), outOfUpNext());

    Downloads& downloads = run.downloads;
    auto clicked6 = press(QStringLiteral("save-offline"));
    co_await std::move(clicked6);
    auto waiting = outcome([&downloads, &fixture] { return downloads.isWaiting(fixture); });
    co_await std::move(waiting);
    // The ids in the queue become the check's detail, so a failure shows what was queued instead
    // of the fixture.
    QStringList queued;
    for (const Downloads::Queued& entry : run.downloads.queue())
        queued.append(entry.id);
    run.check(QStringLiteral("Saved ▸ Download for offline queues it"),
              run.downloads.isWaiting(fixture), queued.join(QLatin1Char(',')));
    // The second press unticks the box. The wait is for the fixture to leave the waiting state,
    // the reverse of the condition above.
    auto clicked7 = press(QStringLiteral("save-offline"));
    co_await std::move(clicked7);
    auto cancelled = outcome([&downloads, &fixture] { return !downloads.isWaiting(fixture); });
    co_await std::move(cancelled);
    run.check(QStringLiteral("…and unticking cancels it"), !run.downloads.isWaiting(fixture));
    library.request(fixture);
    library.fulfilled(fixture);

    // The model may have no sync object. The sending check then fails, while the taking-off check
    // passes, as nothing can be wanted. The pointer is captured by value, so the lambdas do not
    // depend on this variable.
    Sync* const sync = model.sync();
    auto clicked8 = press(QStringLiteral("save-icloud"));
    co_await std::move(clicked8);
    auto wanted = outcome([sync, &fixture] { return sync && sync->isWanted(fixture); });
    co_await std::move(wanted);
    run.check(QStringLiteral("Saved ▸ On iPhone & iPad sends it"), sync && sync->isWanted(fixture));
    auto clicked9 = press(QStringLiteral("save-icloud"));
    co_await std::move(clicked9);
    auto unwanted = outcome([sync, &fixture] { return !sync || !sync->isWanted(fixture); });
    co_await std::move(unwanted);
    run.check(QStringLiteral("…and unticking takes it off"), !sync || !sync->isWanted(fixture));
    if (sync)
        sync->forget(fixture);

    auto clicked10 = press(QStringLiteral("save-done"));
    co_await std::move(clicked10);
    // Waits for both the model's flag and the popover to be gone; one without the other does not
    // count as closed.
    auto closed = outcome([&model] { return popoverClosed(model); });
    co_await std::move(closed);
    run.check(QStringLiteral("Saved ▸ Done closes it"), popoverClosed(model),
              popoverClosed(model) ? QString() : popoverState(model));
    // Opened once more through the button, so that the Escape key below has an open popover to act
    // on.
    auto clicked11 = press(QStringLiteral("save"));
    co_await std::move(clicked11);
    auto reopened = outcome([&model] { return popoverOpen(model); });
    co_await std::move(reopened);
    run.check(QStringLiteral("the Save button opens it"), popoverOpen(model),
              popoverOpen(model) ? QString() : popoverState(model));
    // Escape goes to the popover itself and without Ctrl; 27 is the character code of Escape. No
    // check follows, and the model closes the popover afterwards in case the key did not.
    auto escaping = shortcut(Qt::Key_Escape, QString(QChar(27)), popover(), Qt::NoModifier);
    co_await std::move(escaping);
    model.setShowSave(false);
    auto waited6 = pause(500);
    co_await std::move(waited6);
}

// Expects player mode at its start and leaves the window in library mode. The frames of three
// title bar controls are taken on both sides of the switch and compared.
QCoro::Task<> titlebarStations(RunState& run) {
    PlayerModel& model = run.model;
    auto clicked12 = press(QStringLiteral("panel"), {0.7, 0.5});
    co_await std::move(clicked12);
    auto panelShown = outcome([&model] { return model.panel() == PlayerPanel::upNext; });
    co_await std::move(panelShown);
    run.check(QStringLiteral("side panel ▸ Up Next"), model.panel() == PlayerPanel::upNext,
              panelCaseName(model.panel()));
    // Puts the side panel on chapters again before the mode changes.
    model.setPanel(PlayerPanel::chapters);

    const std::array<QString, 3> ids{QStringLiteral("sidebar"), QStringLiteral("mode"),
                                     QStringLiteral("add")};
    std::array<std::optional<QRect>, 3> before;
    // Taken while the player is still showing; after the press below it would be too late for a
    // comparison.
    for (std::size_t n = 0; n < ids.size(); ++n)
        before[n] = spot(ids[n]);
    auto clicked13 = press(QStringLiteral("mode"), {0.75, 0.5});
    co_await std::move(clicked13);
    auto switched = outcome([&model] { return model.mode() == AppMode::library; });
    co_await std::move(switched);
    run.check(QStringLiteral("titlebar ▸ Library"), model.mode() == AppMode::library);
    // The model changes mode before the window need have finished its layout, so the frames are
    // read only after a further pause.
    auto waited7 = pause(400);
    co_await std::move(waited7);

    bool same = true;
    QStringList detail;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const std::optional<QRect> after = spot(ids[n]);
        // Whole frames are compared, and a control missing beforehand fails the check, as two
        // missing frames would otherwise count as equal. The detail prints left edges only: a
        // control at x 80 both times reads "80→80", even if its height changed.
        same = same && before[n] && before[n] == after;
        detail.append(ids[n] + QLatin1Char(' ') + leftEdge(before[n]) + QStringLiteral("→") +
                      leftEdge(after));
    }
    run.check(QStringLiteral("titlebar ▸ nothing moves between Now Playing and Library"), same,
              detail.join(QLatin1Char(' ')));
}

// Finds the sidebar's list and visits three of its rows, checking both the model's page and the
// page on screen.
QCoro::Task<> sidebarStations(RunState& run) {
    auto* main = qobject_cast<QMainWindow*>(run.window.data());
    // The search stays within the central widget where there is one, so trees elsewhere in the
    // main window are not considered. The first tree found is taken as the sidebar.
    const std::vector<QTreeView*> lists =
        views<QTreeView>(main && main->centralWidget() ? main->centralWidget() : run.window.data());
    run.sidebarList = lists.empty() ? nullptr : lists.front();
    const struct {
        const char* id;
        const char* name;
        LibraryPage::Kind page;
        const char* view; // the objectName of the page the router then shows
    } rows[] = {
        {"row-All Videos", "sidebar ▸ All Videos", LibraryPage::Kind::all, "videoListPage"},
        {"row-Offline", "sidebar ▸ Offline", LibraryPage::Kind::offline, "offlinePage"},
        {"row-Devices", "sidebar ▸ iPhone & iPad", LibraryPage::Kind::devices, "sync-page"},
    };
    for (const auto& row : rows) {
        auto selecting = selectSidebarRow(run, QString::fromUtf8(row.id));
        co_await std::move(selecting);
        const LibraryPage expected = LibraryPage::of(row.page);
        const QString view = QString::fromUtf8(row.view);
        // The model and the visible page are awaited together, because the model can already be on
        // the new page while the old view is still showing. The lambda copies expected and view,
        // and refers only to run, which outlives the wait.
        auto routed = outcome([&run, expected, view] {
            return run.model.page() == expected && shownPageName(run.window) == view;
        });
        co_await std::move(routed);
        checkPage(run, QString::fromUtf8(row.name), expected, view);
    }
}

} // namespace

// Selects a row through the selection model rather than with a click, then pauses so that the
// views can follow. run.sidebarList must have been set before. When no row has this id, nothing
// changes, and the caller's own check has to notice that.
QCoro::Task<> selectSidebarRow(RunState& run, QString id) {
    const std::optional<QModelIndex> row = sidebarRow(run.sidebarList, id);
    if (!row)
        co_return;
    run.sidebarList->setFocus(Qt::OtherFocusReason);
    // ClearAndSelect with Rows replaces the old selection by the whole row, so exactly this row
    // ends up selected.
    run.sidebarList->selectionModel()->setCurrentIndex(*row, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    auto waited8 = pause(500);
    co_await std::move(waited8);
}

// Passes only when the model and the screen both show the expected page. The detail gives the
// model's page and adds the visible view only when that is wrong, for example "offline, showing
// nothing".
void checkPage(RunState& run, const QString& name, const LibraryPage& page, const QString& view) {
    const QString shown = shownPageName(run.window);
    QString detail = pageDescription(run.model.page());
    if (shown != view)
        detail +=
            QStringLiteral(", showing ") + (shown.isEmpty() ? QStringLiteral("nothing") : shown);
    run.check(name, run.model.page() == page && shown == view, detail);
}

// Finds the item by its shortcut, because its title switches between "Save…" and "Saved…" with the
// playing video. Null when the menu or the item is missing. Callers look it up afresh for each use
// instead of keeping it over a wait.
QAction* saveItem(QWidget* window) {
    QMenu* const file = windowMenu(window, QStringLiteral("File"));
    if (!file)
        return nullptr;
    for (QAction* item : file->actions())
        if (item->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_D))
            return item;
    return nullptr;
}

QString itemTitle(const QAction* action) {
    // Qt menus show text after a tab in the shortcut column, so only the part before it is the
    // title: "Save…" followed by a tab and "Ctrl+D" gives "Save…".
    return plainTitle(action->text().section(QLatin1Char('\t'), 0, 0));
}

// The page as text for a check's detail. Collections and channels also carry their id or key,
// since the kind alone would not tell two of them apart.
QString pageDescription(const LibraryPage& page) {
    using Kind = LibraryPage::Kind;
    switch (page.kind()) {
    case Kind::home:
        return QStringLiteral("home");
    case Kind::upNext:
        return QStringLiteral("upNext");
    case Kind::all:
        return QStringLiteral("all");
    case Kind::continueWatching:
        return QStringLiteral("continueWatching");
    case Kind::watchLater:
        return QStringLiteral("watchLater");
    case Kind::finished:
        return QStringLiteral("finished");
    case Kind::offline:
        return QStringLiteral("offline");
    case Kind::devices:
        return QStringLiteral("devices");
    case Kind::search:
        return QStringLiteral("search");
    case Kind::collection:
        // The id in its usual upper-case hyphenated form.
        return QStringLiteral("collection(") +
               page.collectionID().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(')');
    case Kind::channel:
        return QStringLiteral("channel(\"") + page.channelKey() + QStringLiteral("\")");
    }
    return {};
}

// Checks the two mode shortcuts, then runs the three groups one after another. Each is awaited to
// its end, since they press controls in the same window.
QCoro::Task<> nowPlayingStations(RunState& run) {
    PlayerModel& model = run.model;
    auto library = shortcut(Qt::Key_2, QStringLiteral("2"));
    co_await std::move(library);
    auto inLibrary = outcome([&model] { return model.mode() == AppMode::library; });
    co_await std::move(inLibrary);
    run.check(QStringLiteral("⌘2 shows the library"), model.mode() == AppMode::library);

    // The save and title bar stations need the player showing, so the mode is also set without
    // relying on the shortcut.
    auto showing = show(AppMode::player, model);
    co_await std::move(showing);
    auto player = shortcut(Qt::Key_1, QStringLiteral("1"));
    co_await std::move(player);
    auto inPlayer = outcome([&model] { return model.mode() == AppMode::player; });
    co_await std::move(inPlayer);
    run.check(QStringLiteral("⌘1 shows Now Playing"), model.mode() == AppMode::player);

    auto saves = saveStations(run);
    co_await std::move(saves);
    auto titlebar = titlebarStations(run);
    co_await std::move(titlebar);
    auto sidebar = sidebarStations(run);
    co_await std::move(sidebar);
}

} // namespace orvane::UITest
