/*
 * Drives the running app with synthetic presses, keys and edits, and records each outcome through
 * run.check. addVideosStations awaits four steps in turn: the Offline rule and Home row, the Add
 * Videos sheet, the shortcut with Cancel, then the list table. The sheet step hands back an Added
 * with the new collection and its videos; the table step opens that collection's page and judges
 * against those videos what gets queued and played. The steps share one live library and model, so
 * each starts from what the last one left behind. That is why Up Next, the rule and the layout are
 * reset along the way.
 */
#include "UITest/AddVideosStations.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "UITest/LibrarySnapshot.h"
#include "UITest/MenuProbe.h"
#include "UITest/NowPlayingStations.h"
#include "UITest/StationSteps.h"
#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <algorithm>

namespace orvane::UITest {

namespace {

const QString layoutKey = QStringLiteral("libraryLayout");
const QString newCollectionName = QStringLiteral("UI test");

// Without defaults the result is a null string, so a comparison with "list" fails instead of
// dereferencing null.
QString layoutValue(const RunState& run) {
    return run.defaults ? run.defaults->get<QString>(layoutKey, QString()) : QString();
}

void setLayoutValue(const RunState& run, const QString& value) {
    if (run.defaults)
        run.defaults->set<QString>(layoutKey, value);
}

// Order and repeats do not matter. An empty ids gives true, so the sheet's check also asks that
// added is not empty.
bool allIn(const QStringList& ids, const QStringList& list) {
    return std::all_of(ids.begin(), ids.end(),
                       [&](const QString& id) { return list.contains(id); });
}

QCoro::Task<> offlineAndHomeStations(RunState& run) {
    Library& library = run.model.library();
    auto offline = selectSidebarRow(run, QStringLiteral("row-Offline"));
    co_await std::move(offline);
    auto ticking = press(QStringLiteral("rule-removeFinished"));
    co_await std::move(ticking);
    // The earlier value comes from the snapshot, not from the library, which the press has already
    // changed. Without a snapshot it counts as false.
    const bool before = run.snapshot ? run.snapshot->rules.removeFinished : false;
    const std::optional<bool> ticked = isTicked(QStringLiteral("rule-removeFinished"));
    // Both the stored rule and the drawn checkbox must have flipped: with before false, the rule
    // has to be true and ticked has to hold true. A missing checkbox leaves ticked empty, which
    // equals neither bool, so the check fails.
    run.check(QStringLiteral("Offline ▸ a rule's checkbox"),
              library.org().rules.removeFinished != before && ticked == !before,
              !ticked   ? QStringLiteral("no checkbox")
              : *ticked ? QStringLiteral("ticked")
                        : QStringLiteral("unticked"));
    // Puts the rule back by editing a copy of the current organization, not by restoring the
    // snapshot, so other changes made during the run survive.
    Organization org = library.org();
    org.rules.removeFinished = before;
    library.setOrg(std::move(org));
    library.saveOrganize();

    auto home = selectSidebarRow(run, QStringLiteral("row-Home"));
    co_await std::move(home);
    checkPage(run, QStringLiteral("sidebar ▸ Home"), LibraryPage::home(),
              QStringLiteral("homePage"));
}

// The collection the sheet made and the videos it holds, as found right
// after the sheet was confirmed.
struct Added {
    // Empty when no collection of that name was found; videos is then empty too.
    std::optional<VideoCollection> collection;
    // A copy taken at that moment, so the later removals from Up Next do not touch it.
    QStringList videos;
};

// Fills the sheet in (the playlist, Add to end, the new collection "UI
// test") and confirms it.
QCoro::Task<Added> addThroughTheSheet(RunState& run) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    QWidget* const main = run.window;

    auto opening = press(QStringLiteral("add"));
    co_await std::move(opening);
    run.check(QStringLiteral("titlebar + opens Add Videos"), model.showAdd());
    auto shown = waitUntil(3, [main] { return sheet(main) != nullptr; });
    co_await std::move(shown);

    // The sheet is looked up again after each wait instead of being kept in a pointer, because it
    // may close while the coroutine is suspended. With no text view the typing is skipped and the
    // checks further down judge the result.
    if (QWidget* const links = textView(sheet(main)))
        replaceText(links, run.playlist);
    auto typed = pause(1000);
    co_await std::move(typed);
    auto placing = press(QStringLiteral("add-upnext"), {0.85, 0.5});
    co_await std::move(placing);
    if (QWidget* const addSheet = sheet(main)) {
        if (QLineEdit* const field = creatingField(addSheet)) {
            replaceText(field, newCollectionName);
            auto choosing = key(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, addSheet);
            co_await std::move(choosing);
        }
    }
    // The sheet looks the playlist up meanwhile.
    auto lookingUp = pause(6000);
    co_await std::move(lookingUp);
    auto confirming = press(QStringLiteral("add-confirm"));
    co_await std::move(confirming);
    auto closed = waitUntil(3, [main] { return sheet(main) == nullptr; });
    co_await std::move(closed);

    // An empty result does not stop the step: the checks below then fail with "none" in their
    // detail, and the caller receives an Added without a collection.
    const std::optional<VideoCollection> made = collectionNamed(library, newCollectionName);
    const QStringList added = made ? made->videos : QStringList();
    const QStringList& upNext = library.org().upNext;
    // all_of is true for an empty list, so this alone would not show that anything was added.
    const bool inLibrary = std::all_of(added.begin(), added.end(), [&](const QString& id) {
        return library.entries().contains(id);
    });
    run.check(QStringLiteral("Add ▸ into the new collection and the end of Up Next"),
              !sheet(main) && !added.isEmpty() && inLibrary && allIn(added, upNext),
              QString::number(added.size()) + QStringLiteral(" videos in “") +
                  (made ? made->name : QStringLiteral("none")) + QStringLiteral("”, Up Next ") +
                  QString::number(upNext.size()));

    // The ids noted in the snapshot tell old collections from new ones, and the name rules out the
    // one typed into the sheet. Without a snapshot the set is empty and no collection counts as
    // old.
    const std::optional<VideoCollection> grouped = groupedCollection(
        library, run.snapshot ? run.snapshot->collectionIDs : QSet<QUuid>(), newCollectionName);
    const QStringList groupedVideos = grouped ? grouped->videos : QStringList();
    // Compared as sets, so [a, b] matches [b, a]: the grouping has to hold the same videos, not
    // the same order.
    run.check(QStringLiteral("Add ▸ playlist grouped in its own collection"),
              grouped && QSet<QString>(groupedVideos.begin(), groupedVideos.end()) ==
                             QSet<QString>(added.begin(), added.end()),
              QStringLiteral("“") + (grouped ? grouped->name : QStringLiteral("none")) +
                  QStringLiteral("” · ") + QString::number(groupedVideos.size()) +
                  QStringLiteral(" videos"));
    co_return Added{made, added};
}

// Runs after the first sheet was confirmed, so it shows that the sheet can be opened a second
// time. Qt reports the Command key as ControlModifier on macOS, so the same modifier stands for ⌘N
// there.
QCoro::Task<> shortcutAndCancelStations(RunState& run) {
    PlayerModel& model = run.model;
    auto opening = key(Qt::Key_N, QStringLiteral("n"), Qt::ControlModifier);
    co_await std::move(opening);
    run.check(QStringLiteral("⌘N opens Add Videos"), model.showAdd() && sheet(run.window));
    auto cancelling = press(QStringLiteral("add-cancel"));
    co_await std::move(cancelling);
    run.check(QStringLiteral("Add Videos ▸ Cancel"), !model.showAdd());
}

// A right click 200 points into the table's first row, at its middle.
QCoro::Task<> rightClickFirstRow(QPointer<QTableView> table, QPointer<QWidget> main) {
    // Both are guarded pointers because the click may be asked for after a wait, when either
    // widget may be gone; then nothing is clicked.
    if (!table || !main)
        co_return;
    // visualRect answers in viewport coordinates, so the point is mapped from the viewport, not
    // from the table, whose header would shift it. A row at left 0 and top 0 that is 40 high gives
    // (200, 19) before mapping.
    const QRect first = table->visualRect(table->model()->index(0, 0));
    const QPoint point =
        table->viewport()->mapTo(main, QPoint(first.left() + 200, first.center().y()));
    auto clicking = click(main, point, 1, Qt::NoModifier, true);
    co_await std::move(clicking);
}

QCoro::Task<> tableStations(RunState& run, QUuid collection, QStringList added) {
    PlayerModel& model = run.model;
    Library& library = model.library();

    model.setPage(LibraryPage::collection(collection));
    auto paged = pause(800);
    co_await std::move(paged);
    // Starts from the grid so that the press has something to change. Were the layout already the
    // list, the check below would pass even if the press did nothing.
    setLayoutValue(run, QStringLiteral("grid"));
    auto gridded = pause(500);
    co_await std::move(gridded);
    auto switching = press(QStringLiteral("layout"), {0.75, 0.5});
    co_await std::move(switching);
    run.check(QStringLiteral("layout switch ▸ list"), layoutValue(run) == QStringLiteral("list"));
    auto listed = pause(800);
    co_await std::move(listed);

    QPointer<QTableView> table = videoTable(contentOf(run.window));
    if (!table) {
        // The remaining stations all need the table, so its absence is recorded as one failure and
        // the layout goes back to the grid before leaving.
        run.check(QStringLiteral("list view table"), false, QStringLiteral("no table"));
        setLayoutValue(run, QStringLiteral("grid"));
        co_return;
    }
    // The sheet has already queued these videos. They are taken out first, or the selection bar's
    // check would pass without its button working.
    library.removeFromUpNext(added);
    auto selecting = selectRows(table, {0, 1});
    co_await std::move(selecting);
    // The guarded pointer is tested again because the table may have been destroyed during the
    // wait.
    const qsizetype selected =
        table ? table->selectionModel()->selectedRows().size() : qsizetype(0);
    const int rows = table ? table->model()->rowCount() : 0;
    // A collection of one video has one row to select, so the expected count is min(1, 2) = 1;
    // with five rows it is 2.
    run.check(QStringLiteral("table ▸ selecting rows"), selected == std::min(rows, 2),
              QString::number(selected) + QStringLiteral(" selected"));

    auto adding = press(QStringLiteral("sel-upnext"));
    co_await std::move(adding);
    const QStringList firstTwo = added.mid(0, 2);
    run.check(QStringLiteral("selection bar ▸ Add to Up Next"),
              allIn(firstTwo, library.org().upNext),
              QStringLiteral("Up Next ") + QString::number(library.org().upNext.size()));
    // Cleared again so that an added video at the head of Up Next can be credited to the menu and
    // not to the selection bar.
    library.removeFromUpNext(added);

    const QPointer<QWidget> main = run.window;
    auto probing = contextMenu([table, main] { return rightClickFirstRow(table, main); },
                               QStringLiteral("Play Next"));
    const QStringList titles = co_await std::move(probing);
    const QStringList& upNext = library.org().upNext;
    // Blank titles are dropped from the logged text only; the check itself reads the full list.
    QStringList shownTitles = titles;
    shownTitles.removeAll(QString());
    run.check(QStringLiteral("table ▸ right-click menu ▸ Play Next"),
              titles.contains(QStringLiteral("Add to Collection")) && !upNext.isEmpty() &&
                  added.contains(upNext.first()),
              shownTitles.join(QStringLiteral(" | ")));

    // Worked out before Return is sent, from the collection as the library holds it now.
    const std::optional<QString> expected = expectedVideo(added, library.collection(collection));
    auto choosing = selectRows(table, {0});
    co_await std::move(choosing);
    if (table) {
        // Straight to the table, as the window would hand it the key.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // sendEvent delivers at once and does not take ownership, which is what allows the event
        // to live on the stack.
        QApplication::sendEvent(table, &enter);
    }
    // With nothing expected the condition stays false, so the wait runs out and the check fails
    // instead of accepting whatever is playing.
    auto playing =
        waitUntil(15, [&model, expected] { return expected && model.entryID() == expected; });
    co_await std::move(playing);
    run.check(QStringLiteral("table ▸ double-click (Return) plays"),
              expected && model.entryID() == expected && model.mode() == AppMode::player,
              model.error().value_or(QString()));
    setLayoutValue(run, QStringLiteral("grid"));
}

} // namespace

// isVisible also requires the ancestors and the window to be shown. Four columns are too few; five
// are enough.
QTableView* videoTable(QWidget* root) {
    // A page the stack keeps hidden is not on screen.
    for (QTableView* table : views<QTableView>(root))
        if (table->isVisible() && table->model() && table->model()->rowCount() > 0 &&
            table->model()->columnCount() > 4)
            return table;
    return nullptr;
}

// The match is case-sensitive: a placeholder with "create" is found, one with only "Create" is
// not.
QLineEdit* creatingField(QWidget* root) {
    for (QLineEdit* field : views<QLineEdit>(root))
        if (!field->isReadOnly() && field->isEnabled() &&
            field->placeholderText().contains(QStringLiteral("create")))
            return field;
    return nullptr;
}

// Returns a plain QWidget because the two editor classes share no text-editing base; replaceText
// casts again to reach the right one.
QWidget* textView(QWidget* root) {
    for (QWidget* widget : views<QWidget>(root))
        if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
            return widget;
    return nullptr;
}

// Selecting everything first makes the insertion replace the old text instead of adding to it at
// the cursor. Plain insertion keeps a rich editor from reading the text as markup. A widget of
// another kind only receives the focus.
void replaceText(QWidget* editor, const QString& text) {
    if (!editor)
        return;
    editor->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->selectAll();
        field->insert(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        plain->selectAll();
        plain->insertPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        rich->selectAll();
        rich->insertPlainText(text);
    }
}

// Returns a copy, so a caller that needs later changes has to look the collection up again.
std::optional<VideoCollection> collectionNamed(const Library& library, const QString& name) {
    for (const VideoCollection& collection : library.org().collections)
        if (collection.name == name)
            return collection;
    return std::nullopt;
}

std::optional<VideoCollection> groupedCollection(const Library& library, const QSet<QUuid>& before,
                                                 const QString& except) {
    for (const VideoCollection& collection : library.userCollections())
        if (!before.contains(collection.id) && collection.name != except)
            return collection;
    return std::nullopt;
}

// With added [a, b] and a collection [b, a] the answer is b; with a collection [c, a] it is a,
// since c was not added. With nothing added and a collection [c] it is c. When both are empty
// there is no answer.
std::optional<QString> expectedVideo(const QStringList& added,
                                     const std::optional<VideoCollection>& collection) {
    const bool holdsAny = collection && !collection->videos.isEmpty();
    if (holdsAny && added.contains(collection->videos.first()))
        return collection->videos.first();
    if (!added.isEmpty())
        return added.first();
    if (holdsAny)
        return collection->videos.first();
    return std::nullopt;
}

QCoro::Task<> addVideosStations(RunState& run) {
    auto first = offlineAndHomeStations(run);
    co_await std::move(first);
    auto adding = addThroughTheSheet(run);
    const Added added = co_await std::move(adding);
    auto again = shortcutAndCancelStations(run);
    co_await std::move(again);
    // The table step opens its page by the collection's id, so without a collection there is
    // nothing for it to show.
    if (!added.collection)
        co_return;
    auto table = tableStations(run, added.collection->id, added.videos);
    co_await std::move(table);
}

} // namespace orvane::UITest
