/*
 * Drives the library's cards, the mini player, the new-collection prompt, the Home queue and drag
 * and drop, and records each outcome through run.check. reopenFixture must come first: it gets the
 * fixture playing and shows Continue Watching, which the card and mini player steps rely on. The
 * mini player step ends in player mode, so the collection step switches back to the library and
 * finishes on Home, ready for drops on the sidebar rows. Several steps change Up Next or a
 * collection and undo it, so that the next check cannot pass on an old result.
 */
#include "UITest/CardsAndDropsStations.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "UITest/AddVideosStations.h"
#include "UITest/AnchorRegistry.h"
#include "UITest/Diagnostics.h"
#include "UITest/LibrarySnapshot.h"
#include "UITest/MenuProbe.h"
#include "UITest/NowPlayingStations.h"
#include "UITest/SimulatedDrop.h"
#include "UITest/StationSteps.h"
#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>

namespace orvane::UITest {

namespace {

// Must differ from "UI test", which the drop stations look up by its exact name.
const QString secondCollectionName = QStringLiteral("UI test 2");

// Builds the identifier under which a video's card is looked up in the registry and pressed.
QString cardID(const QString& video) {
    return QStringLiteral("card-") + video;
}

QLineEdit* editableField(QWidget* root) {
    for (QLineEdit* field : views<QLineEdit>(root))
        if (!field->isReadOnly() && field->isEnabled() && field->isVisibleTo(root))
            return field;
    return nullptr;
}

bool endsWith(const QStringList& list, const QString& id) {
    // last() must not be called on an empty list, hence the first test.
    return !list.isEmpty() && list.last() == id;
}

QCoro::Task<> reopenFixture(RunState& run) {
    PlayerModel& model = run.model;
    const QString fixture = run.fixture;
    auto opening = model.open(fixture);
    co_await std::move(opening);
    // Both conditions are needed, because another video may still be playing when the fixture is
    // opened.
    auto playing = waitUntil(
        15, [&model, fixture] { return model.isPlaying() && model.entryID() == fixture; });
    co_await std::move(playing);
    auto library = show(AppMode::library, model);
    co_await std::move(library);
    model.setPage(LibraryPage::of(LibraryPage::Kind::continueWatching));
    auto paged = pause(900);
    co_await std::move(paged);
}

QCoro::Task<> cardStations(RunState& run) {
    Library& library = run.model.library();
    // The menu is tried on a card other than the fixture's.
    const std::optional<QString> card = cardEntry(library, run.fixture);
    if (!card) {
        // Having a single video is a matter of the library's content and not a failure, so the
        // stations are skipped with a note and no check is recorded.
        say(QStringLiteral("uitest: only one video in Continue Watching; card menu skipped"));
        co_return;
    }
    // The identifier is copied into the callable, so it does not depend on card when contextMenu
    // decides to call it.
    auto probing = contextMenu(
        [id = cardID(*card)] {
            return press(id, {0.5, 0.5}, Qt::NoModifier, true);
        },
        QStringLiteral("Add to End of Up Next"));
    QStringList titles = co_await std::move(probing);
    titles.removeAll(QString());
    run.check(QStringLiteral("card ▸ right-click menu ▸ Add to End"),
              endsWith(library.org().upNext, *card), titles.join(QStringLiteral(" | ")));
    // Takes the card's video out again, so the library is left as it was before the menu.
    library.removeFromUpNext({*card});

    auto selecting = press(cardID(run.fixture), {0.5, 0.3}, Qt::ControlModifier);
    co_await std::move(selecting);
    auto adding = press(QStringLiteral("sel-upnext"));
    co_await std::move(adding);
    // The fixture has to be the last entry, not merely present, since the bar appends.
    run.check(QStringLiteral("card ▸ ⌘-click selects, bar adds to Up Next"),
              endsWith(library.org().upNext, run.fixture));
    library.removeFromUpNext({run.fixture});
}

QCoro::Task<> miniPlayerStations(RunState& run) {
    PlayerModel& model = run.model;
    // Noting the state first lets the check work from playing or paused alike: the press only has
    // to flip it.
    const bool noted = model.isPlaying();
    auto toggling = press(QStringLiteral("mini-play"));
    co_await std::move(toggling);
    auto changed = waitUntil(3, [&model, noted] { return model.isPlaying() != noted; });
    co_await std::move(changed);
    run.check(QStringLiteral("mini player ▸ pause"), model.isPlaying() != noted);

    // The second press flips playback back before the player is opened.
    auto back = press(QStringLiteral("mini-play"));
    co_await std::move(back);
    auto expanding = press(QStringLiteral("mini-expand"));
    co_await std::move(expanding);
    run.check(QStringLiteral("mini player ▸ back to Now Playing"), model.mode() == AppMode::player);
}

// Types the name into the prompt and clicks its Create button.
QCoro::Task<> createInPrompt(QPointer<QWidget> prompt, QWidget* main) {
    QLineEdit* const field = editableField(prompt);
    if (!field)
        co_return;
    replaceText(field, secondCollectionName);
    auto typed = pause(500);
    co_await std::move(typed);
    // The prompt may have closed during the pause, and the loop below would then search a null
    // widget.
    if (!prompt)
        co_return;
    QAbstractButton* create = nullptr;
    QStringList titles;
    // The loop runs to the end even after a match, so that titles is complete for the log; the
    // first button titled "Create" wins.
    for (QAbstractButton* button : views<QAbstractButton>(prompt)) {
        titles.append(plainTitle(button->text()));
        if (!create && plainTitle(button->text()) == QStringLiteral("Create"))
            create = button;
    }
    if (create) {
        // The click is aimed at the prompt, so the button's centre is converted to the prompt's
        // coordinates.
        const QPoint centre = create->mapTo(prompt, create->rect().center());
        auto clicking = click(prompt, centre);
        co_await std::move(clicking);
    } else {
        say(QStringLiteral("uitest: no Create button: ") + titles.join(QStringLiteral(", ")));
    }
    auto closed = waitUntil(3, [main] { return sheet(main) == nullptr; });
    co_await std::move(closed);
}

QCoro::Task<> collectionStations(RunState& run) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    QWidget* const main = run.window;

    auto library1 = show(AppMode::library, model);
    co_await std::move(library1);
    auto plus = press(QStringLiteral("newCollection"));
    co_await std::move(plus);
    auto asked = waitUntil(3, [main] { return promptWindow(main) != nullptr; });
    co_await std::move(asked);
    // Looked up afresh after the wait and held by a guarded pointer, as it closes while
    // createInPrompt is suspended.
    const QPointer<QWidget> prompt = promptWindow(main);
    say(QStringLiteral("uitest: new-collection alert ") +
        (prompt ? className(prompt) : QStringLiteral("not found")));
    if (prompt) {
        auto creating = createInPrompt(prompt, main);
        co_await std::move(creating);
    }
    const std::optional<VideoCollection> made = collectionNamed(library, secondCollectionName);
    // The collection must exist and its page must have opened by itself; the step sets no page
    // before this check.
    run.check(QStringLiteral("sidebar + ▸ new collection"),
              made && model.page() == LibraryPage::collection(made->id),
              QStringLiteral("page ") + pageDescription(model.page()));
    // Gives Clear something to remove. With Up Next already empty the check below would pass
    // without the button working.
    library.addToEnd({run.fixture});
    model.setPage(LibraryPage::home());
    auto homed = pause(800);
    co_await std::move(homed);

    auto clearing = press(QStringLiteral("upnext-clear-home"));
    co_await std::move(clearing);
    run.check(QStringLiteral("Home ▸ Up Next ▸ Clear"), library.org().upNext.isEmpty());

    auto keeping = press(QStringLiteral("upnext-keep-home"), {0.96, 0.5});
    co_await std::move(keeping);
    // Expects exactly 3, the number in the control's label.
    run.check(QStringLiteral("Home ▸ Keep the next 3 downloaded"),
              library.org().rules.upNextCount == 3);
    // Puts only this rule back, on a copy of the current organization, so the new collection and
    // the emptied queue stay. Without a snapshot the count becomes 0.
    Organization org = library.org();
    org.rules.upNextCount = run.snapshot ? run.snapshot->rules.upNextCount : 0;
    library.setOrg(std::move(org));
    library.saveOrganize();
    auto library2 = show(AppMode::library, model);
    co_await std::move(library2);
    model.setPage(LibraryPage::home());
    auto homedAgain = pause(800);
    co_await std::move(homedAgain);
}

// payload and id are taken by value so that the coroutine owns them while it is suspended; a
// reference to a caller's temporary could dangle.
QCoro::Task<bool> dropOn(RunState& run, Payload payload, QString id, QPoint offset = {}) {
    auto dropping = drop(std::move(payload), std::move(id), run.window, offset);
    co_return co_await std::move(dropping);
}

QCoro::Task<> dropStations(RunState& run) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    const QString fixture = run.fixture;

    // The fixture is taken out of each target first, so that finding it there afterwards can only
    // come from the drop.
    library.removeFromUpNext({fixture});
    library.removeFromCollection({fixture}, Library::watchLaterID());
    const std::optional<VideoCollection> test = collectionNamed(library, QStringLiteral("UI test"));
    auto laterDrop = dropOn(run, fixture, QStringLiteral("row-Watch Later"));
    const bool later = co_await std::move(laterDrop);
    run.check(QStringLiteral("drop ▸ Watch Later"),
              later && library.watchLater().videos.contains(fixture));

    // The "UI test" collection comes from the Add Videos stations; if it was not made, this drop
    // is left out and no check is recorded.
    if (test) {
        library.removeFromCollection({fixture}, test->id);
        auto collectionDrop = dropOn(run, fixture, QStringLiteral("row-") + test->name);
        const bool dropped = co_await std::move(collectionDrop);
        // test is a copy from before the drop, so the collection is read again by its id.
        const std::optional<VideoCollection> now = library.collection(test->id);
        run.check(QStringLiteral("drop ▸ a collection"),
                  dropped && now && now->videos.contains(fixture));
    }

    auto upNextDrop = dropOn(run, fixture, QStringLiteral("row-Up Next"));
    const bool queued = co_await std::move(upNextDrop);
    run.check(QStringLiteral("drop ▸ Up Next"), queued && endsWith(library.org().upNext, fixture));
    library.removeFromCollection({fixture}, Library::watchLaterID());

    // The link goes in as a QUrl, where the fixture went in as a string. The offset moves the drop
    // point 600 to the right of the one on the Home row, so that it tests the window and not the
    // row.
    auto linkDrop = dropOn(run, QUrl(run.playlist), QStringLiteral("row-Home"), QPoint(600, 0));
    const bool opened = co_await std::move(linkDrop);
    const QString id = playlistID(run.playlist);
    // The id must not be empty, because every string contains the empty string and the last test
    // would then prove nothing.
    run.check(QStringLiteral("drop ▸ a link on the window opens Add Videos"),
              opened && model.showAdd() && !id.isEmpty() && model.addText().contains(id),
              model.addText());
    // Closes the sheet through the model, without pressing Cancel.
    model.setShowAdd(false);
    auto closing = pause(500);
    co_await std::move(closing);
}

} // namespace

std::optional<QString> cardEntry(const Library& library, const QString& fixture) {
    for (const LibraryEntry& entry : library.continueWatching()) {
        if (entry.id == fixture)
            continue;
        const Anchor anchor = AnchorRegistry::shared().resolve(cardID(entry.id));
        // resolve falls back to the last registered card even if it is no longer shown, so the
        // anchor's state is tested before the entry is chosen.
        if (anchor.isLive() && anchor.hasWindow())
            return entry.id;
    }
    return std::nullopt;
}

// A prompt may be attached to the main window or stand as a window of its own. The attached sheet
// is preferred; otherwise another visible top-level window counts if it has an editable field.
QWidget* promptWindow(QWidget* main) {
    if (QWidget* const attached = sheet(main))
        return attached;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != main && top->isVisible() && editableField(top))
            return top;
    return nullptr;
}

// A query of list=ABC&index=2 gives ABC; a link without a list item gives an empty string.
QString playlistID(const QString& link) {
    return QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded);
}

QCoro::Task<> cardsAndDropsStations(RunState& run) {
    auto reopening = reopenFixture(run);
    co_await std::move(reopening);
    auto cards = cardStations(run);
    co_await std::move(cards);
    auto mini = miniPlayerStations(run);
    co_await std::move(mini);
    auto collections = collectionStations(run);
    co_await std::move(collections);
    auto drops = dropStations(run);
    co_await std::move(drops);
}

} // namespace orvane::UITest
