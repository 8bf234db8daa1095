// The library screen as a screen reader and a keyboard meet it, in process
// through Qt's accessibility interfaces: every control that takes a press
// or the focus has a name, the labels given to icon-only and painted
// controls are there exactly, Press and Toggle do what a click does, and
// Tab with the arrow keys reaches the cards and the rows and opens them.
#include "Browse/BrowseViews.h"
#include "Browse/CardGrid.h"
#include "Browse/HomePage.h"
#include "Browse/LibraryPageView.h"
#include "Browse/LibraryScreen.h"
#include "Browse/LibrarySidebar.h"
#include "Browse/MiniPlayer.h"
#include "Browse/Shelf.h"
#include "Browse/VideoCard.h"
#include "BrowseFixture.h"
#include "Collect/CollectViews.h"
#include "Collect/UpNextListView.h"
#include "Library/Library.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Kind = LibraryPage::Kind;

// One interface met on the way down, with where it was met.
struct Met {
    // Not owned: Qt's accessibility framework keeps the interface, and it goes with the widget
    // behind it. Use it before the page changes.
    QAccessibleInterface* item;
    // The describe() texts from the root down, joined by slashes, so a failure shows where the
    // control sits.
    QString path;
};

// An interface without a QObject, such as a row inside a list, has no class or object name, so its
// role number and accessible name stand in.
QString describe(QAccessibleInterface& item) {
    if (QObject* object = item.object())
        return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') +
               object->objectName();
    return QStringLiteral("role %1 \"%2\"")
        .arg(int(item.role()))
        .arg(item.text(QAccessible::Name));
}

// Every interface under root that a user could see, depth first.
std::vector<Met> shownUnder(QAccessibleInterface* root) {
    std::vector<Met> met;
    QSet<QAccessibleInterface*> seen;
    // A std::function rather than auto, because the lambda calls itself through the captured name.
    std::function<void(QAccessibleInterface*, const QString&, int)> walk =
        [&](QAccessibleInterface* item, const QString& path, int depth) {
            // Returning here prunes the whole branch: children of an invisible item are not
            // visited. The seen set and the depth limit of 40 end the walk even if interfaces
            // refer back to each other.
            if (!item || !item->isValid() || depth > 40 || seen.contains(item) ||
                item->state().invisible)
                return;
            seen.insert(item);
            const QString here = path + QLatin1Char('/') + describe(*item);
            met.push_back({item, here});
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), here, depth + 1);
        };
    walk(root, QString(), 0);
    return met;
}

// What takes a press or the keyboard focus.
bool isControl(QAccessibleInterface& item) {
    // The role alone is enough for these. Anything else counts when it can take the focus or
    // offers a press action, which catches painted controls with an unusual role.
    static const QSet<QAccessible::Role> controls = {
        QAccessible::Button,       QAccessible::CheckBox,     QAccessible::RadioButton,
        QAccessible::ComboBox,     QAccessible::ListItem,     QAccessible::TreeItem,
        QAccessible::PageTab,      QAccessible::Link,         QAccessible::Slider,
        QAccessible::SpinBox,      QAccessible::EditableText, QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown};
    if (controls.contains(item.role()) || item.state().focusable)
        return true;
    // Null for interfaces that offer no actions, hence the test before it is used.
    QAccessibleActionInterface* actions = item.actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Returns paths rather than a count, so comparing with an empty list prints each offender. A name
// made only of spaces counts as missing.
QStringList unnamedControls(QAccessibleInterface* root) {
    QStringList unnamed;
    for (const Met& met : shownUnder(root))
        if (isControl(*met.item) && met.item->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(met.path);
    return unnamed;
}

// Takes the first match in depth-first order, so among equal buttons in a list it is the one in
// the top row. Name and role must both match exactly; null when nothing shown does.
QAccessibleInterface* named(QAccessibleInterface* root, const QString& name,
                            QAccessible::Role role) {
    for (const Met& met : shownUnder(root))
        if (met.item->role() == role && met.item->text(QAccessible::Name) == name)
            return met.item;
    return nullptr;
}

// A null widget gives a null interface, and shownUnder() turns that into an empty list.
QAccessibleInterface* of(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

class LibraryAccessTest : public BrowseFixture {
protected:
    // Views are installed before any screen is built. Four videos are stored: 0 and 1 form the
    // collection, 2 and 3 the Up Next queue. The row tests below count on that split and order.
    LibraryAccessTest() {
        BrowseViews::install(*browseEnv);
        CollectViews::install(*browseEnv);
        for (int i = 0; i < 4; ++i)
            store(id(i), QStringLiteral("Video %1").arg(i));
        films = makeCollection(QStringLiteral("Films"), {id(0), id(1)});
        library->addToEnd({id(2), id(3)});
    }

    // Pads to at least two digits: 7 gives video07abcd, and 199 gives video199abcd, one character
    // longer.
    static QString id(int i) { return QStringLiteral("video%1abcd").arg(i, 2, 10, QLatin1Char('0')); }

    // Built at first use, so a test can load a video or change a setting before the screen exists.
    // The window is made active because Qt gives no widget the keyboard focus in an inactive one,
    // and the Tab and arrow tests read QApplication::focusWidget().
    LibraryScreen& screen() {
        if (!screen_) {
            screen_ = new LibraryScreen(*browseEnv);
            host(*screen_, {1280, 820});
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        return *screen_;
    }
    // Makes sure the screen exists before the page changes. Widgets given to deleteLater() are
    // then deleted explicitly, since running events does not always do that; otherwise parts of
    // the old page could still turn up in a search. The second settle runs what the deletion set
    // off.
    void go(const LibraryPage& page) {
        screen();
        model->setPage(page);
        settle(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(0);
    }
    // Asks the screen each time. A pointer kept across go() may belong to a page that has been
    // deleted.
    QWidget* page() { return screen().pages()->page(); }
    LibrarySidebar& sidebar() { return *screen().sidebar(); }
    // Only for use while the home page is shown.
    HomePage& home() {
        auto* shown = qobject_cast<HomePage*>(page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    // Null on a page without an Up Next list. Both the home page and the Up Next page have one.
    UpNextListView* upNextRows() { return page()->findChild<UpNextListView*>(); }

    // Presses Tab from the focused widget until the focus comes back to
    // where it was, or to something it met; the widgets in order.
    std::vector<QWidget*> tabCycle(QWidget& from) {
        from.setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> met;
        // The limit only guards against a focus chain that never repeats; normally the test below
        // ends the loop.
        for (int step = 0; step < 80; ++step) {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : window.get(), Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            // The starting widget is not recorded at first, so it joins the list when the focus
            // returns to it. From A in a ring of A, B and C the result is B, C, A, and the second
            // visit to B stops the loop.
            if (!next || std::find(met.begin(), met.end(), next) != met.end())
                break;
            met.push_back(next);
        }
        return met;
    }

    QUuid films;
    // Null until screen() is first called, then the same screen for the rest of the test.
    LibraryScreen* screen_ = nullptr;
};

TEST_F(LibraryAccessTest, EveryControlOnEveryPageHasAName) {
    loadVideo(id(0), QStringLiteral("Video 0")); // the mini player shows
    screen();
    ASSERT_TRUE(sidebar().miniPlayer()->isVisible());
    EXPECT_EQ(unnamedControls(of(&sidebar())), QStringList());
    // The walk reaches what matters: the mini player's buttons, and the +
    // that sits inside the list's rows.
    QSet<QString> reached;
    // Collects object names to prove that the walk went deep enough. Without this an empty walk
    // would also report no unnamed controls, and the check above would pass for nothing.
    for (const Met& met : shownUnder(of(&sidebar())))
        if (met.item->object())
            reached.insert(met.item->object()->objectName());
    for (const char* name : {"mini-play", "mini-expand", "newCollection"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)));
    }

    // The channel here is not followed, so its page is walked in its placeholder state.
    const std::vector<std::pair<const char*, LibraryPage>> pages = {
        {"home", LibraryPage::home()},
        {"up next", LibraryPage::of(Kind::upNext)},
        {"all videos", LibraryPage::of(Kind::all)},
        {"collection", LibraryPage::collection(films)},
        {"offline", LibraryPage::of(Kind::offline)},
        {"search", LibraryPage::of(Kind::search)},
        {"channel not followed", LibraryPage::channel(QStringLiteral("UCnotfollowed"))},
    };
    for (const auto& [name, shown] : pages) {
        SCOPED_TRACE(name);
        go(shown);
        EXPECT_EQ(unnamedControls(of(page())), QStringList());
    }
    // Stored before the page is opened again, so that All Videos comes up as a table and the
    // table's interfaces are walked instead of the cards'.
    defaults->set(QStringLiteral("libraryLayout"), QStringLiteral("list"));
    go(LibraryPage::of(Kind::finished));
    go(LibraryPage::of(Kind::all));
    SCOPED_TRACE("all videos as a table");
    EXPECT_EQ(unnamedControls(of(page())), QStringList());
}

TEST_F(LibraryAccessTest, IconOnlyAndPaintedControlsCarryTheirLabelsAndPressActs) {
    loadVideo(id(0), QStringLiteral("Video 0"));
    go(LibraryPage::home());
    QAccessibleInterface* side = of(&sidebar());
    ASSERT_NE(side, nullptr);
    // Remembered now because the press takes it out of the queue; by then the first position holds
    // another video.
    const QString firstQueued = library->org().upNext.value(0);
    ASSERT_FALSE(firstQueued.isEmpty());
    // The button is named for what it will do, so its label and its expected effect both depend on
    // the state before the press.
    const bool wasPlaying = model->isPlaying();

    struct Case {
        const char* label;
        QAccessible::Role role;
        bool onPage; // else in the sidebar
        std::function<bool()> acted;
    };
    // The order matters: removing from Up Next needs the home page, which the last case leaves. An
    // empty list inside the optional means the new collection prompt is open with no videos to
    // add, unlike an empty optional, which means no prompt.
    const Case cases[] = {
        {"New Collection", QAccessible::Button, false,
         [&] { return model->newCollectionFor() == std::optional<QStringList>(QStringList()); }},
        {"Remove from Up Next", QAccessible::Button, true,
         [&] { return !library->org().upNext.contains(firstQueued); }},
        {wasPlaying ? "Pause" : "Play", QAccessible::Button, false,
         [&] { return model->isPlaying() != wasPlaying; }},
        {"Back to Now Playing", QAccessible::Button, false,
         [&] { return model->mode() == AppMode::player; }},
        {"All Videos", QAccessible::TreeItem, false,
         [&] { return model->page() == LibraryPage::of(Kind::all); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Looked up afresh in each round, because an earlier press may have rebuilt rows or
        // changed a label.
        QAccessibleInterface* item =
            named(c.onPage ? of(page()) : side, QString::fromUtf8(c.label), c.role);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->actionInterface(), nullptr);
        // An empty rectangle would leave a screen reader no place to draw its focus frame or to
        // aim a click.
        EXPECT_FALSE(item->rect().isEmpty());
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Some effects, such as starting playback, come later than the press, so each gets up to
        // three seconds.
        EXPECT_TRUE(waitUntil(c.acted, 3000));
    }
}

TEST_F(LibraryAccessTest, UpNextRowsAreListItemsNamedByTitleEachWithItsRemoveButton) {
    go(LibraryPage::of(Kind::upNext));
    UpNextListView* rows = upNextRows();
    ASSERT_NE(rows, nullptr);
    QAccessibleInterface* list = of(rows);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    // Assistive technology moves both down and up the tree, so child(), indexOfChild() and
    // parent() have to agree for the row and for the button inside it. The names start at Video 2
    // because that is the first video queued.
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Video %1").arg(row + 2));
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), list);
        ASSERT_EQ(item->childCount(), 1);
        QAccessibleInterface* remove = item->child(0);
        EXPECT_EQ(remove->text(QAccessible::Name), QStringLiteral("Remove from Up Next"));
        EXPECT_EQ(remove->parent(), item);
        EXPECT_TRUE(item->rect().contains(remove->rect()));
        // The same interface however often it is asked for.
        EXPECT_EQ(list->child(row), item);
    }
    // Only the first row is announced as playing next, so the description goes by position and not
    // just by title.
    EXPECT_TRUE(list->child(0)->text(QAccessible::Description).startsWith(QStringLiteral("Plays next")));

    // The second row's button removes the second video, and the rows that
    // are left answer for themselves.
    list->child(1)->child(0)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    settle(0);
    EXPECT_EQ(library->org().upNext, QStringList{id(2)});
    // The same list interface is asked again after the removal: it must count the rows as they are
    // now, not as they were when first queried.
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Video 2"));

    // A row's Press plays it, as a double-click does.
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == std::optional<QString>(id(2)); }));
}

TEST_F(LibraryAccessTest, TabReachesTheCardsAndTheRowsAndEveryStopIsNamedAndShown) {
    // With a video loaded the mini player is shown, so its buttons belong to the Tab order checked
    // below.
    loadVideo(id(1), QStringLiteral("Video 1"));
    go(LibraryPage::home());
    // Starts at the sidebar list, which still appears among the stops because the cycle ends up
    // back on it.
    const std::vector<QWidget*> cycle = tabCycle(*sidebar().list());
    ASSERT_FALSE(cycle.empty());
    int cards = 0;
    QSet<QString> reached;
    for (QWidget* stop : cycle) {
        SCOPED_TRACE((stop->metaObject()->className() + QStringLiteral("#") + stop->objectName()).toStdString());
        EXPECT_TRUE(stop->isVisible());
        // Goes through the same accessible name a screen reader would speak on arriving at this
        // stop.
        EXPECT_FALSE(of(stop)->text(QAccessible::Name).trimmed().isEmpty());
        // A click leaves the plain keys to the player's key monitor.
        EXPECT_FALSE(stop->focusPolicy() & Qt::ClickFocus);
        if (qobject_cast<VideoCard*>(stop))
            ++cards;
        reached.insert(stop->objectName());
    }
    // One stop per shelf, not one per card.
    EXPECT_EQ(cards, static_cast<int>(std::count_if(
                         home().shelves().begin(), home().shelves().end(),
                         [](const Shelf* shelf) { return shelf->isVisible(); })));
    for (const char* name : {"sidebarList", "newCollection", "mini-play", "mini-expand",
                             "upnext-rows", "seeAll"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)));
    }
}

TEST_F(LibraryAccessTest, ArrowsMoveAlongAShelfAndReturnOpensTheFocusedCard) {
    go(LibraryPage::home());
    // The fullest shelf.
    Shelf* recent = nullptr;
    // A strict comparison, so the first of equally full shelves is kept.
    for (Shelf* shelf : home().shelves())
        if (!recent || shelf->shownCount() > recent->shownCount())
            recent = shelf;
    ASSERT_NE(recent, nullptr);
    const std::vector<VideoCard*> cards = recent->cards();
    // Three are needed so that the second card, the last card and one step back from the end can
    // be told from the first. With exactly three, cards[1] is both the second card and the one
    // opened at the end.
    ASSERT_GE(cards.size(), 3u);
    std::vector<VideoCard*> stops;
    // Only one card in a row accepts Tab at a time; the others are reached with the arrows. Before
    // any key is pressed that is the first card.
    for (VideoCard* card : cards)
        if (card->focusPolicy() & Qt::TabFocus)
            stops.push_back(card);
    ASSERT_EQ(stops, std::vector<VideoCard*>{cards.front()});

    cards.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards.front(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), cards[1]);
    QTest::keyClick(cards[1], Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), cards.back());
    QTest::keyClick(cards.back(), Qt::Key_Right); // the end of the row
    // Right on the last card stays there: the row does not wrap round to its start.
    EXPECT_EQ(QApplication::focusWidget(), cards.back());
    QTest::keyClick(cards.back(), Qt::Key_Left);
    VideoCard* chosen = cards[cards.size() - 2];
    EXPECT_EQ(QApplication::focusWidget(), chosen);
    // The card the focus left is the row's Tab stop now.
    EXPECT_TRUE(chosen->focusPolicy() & Qt::TabFocus);
    // The old stop must give up its Tab policy when the new one takes it, or the shelf would have
    // two stops.
    EXPECT_FALSE(cards.front()->focusPolicy() & Qt::TabFocus);

    QTest::keyClick(chosen, Qt::Key_Return);
    // Copied out of the card, so the wait does not read from it while the video opens.
    const QString opened = chosen->entry().id;
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == std::optional<QString>(opened); }));
}

TEST_F(LibraryAccessTest, ArrowsCrossTheGridByRowsAndColumnsMakingCardsOutOfSight) {
    // Adds 196 videos to the four from the fixture, enough that the grid has to scroll.
    for (int i = 4; i < 200; ++i)
        store(id(i), QStringLiteral("Video %1").arg(i));
    go(LibraryPage::of(Kind::all));
    auto* grid = page()->findChild<CardGrid*>();
    ASSERT_NE(grid, nullptr);
    const int columns = CardGrid::columnsFor(grid->viewport()->width()).count;
    // With a single column, Down and Right would both land on the next card and the position
    // checks below could not tell them apart.
    ASSERT_GT(columns, 1);
    std::vector<VideoCard*> stops;
    // Cards that exist but are hidden are skipped; among the visible ones exactly one may be the
    // Tab stop.
    for (VideoCard* card : grid->findChildren<VideoCard*>())
        if (card->isVisible() && (card->focusPolicy() & Qt::TabFocus))
            stops.push_back(card);
    ASSERT_EQ(stops.size(), 1u);
    VideoCard* first = stops.front();

    // The id of the focused card, when it is one of the grid's.
    const auto focusedRow = [&] {
        auto* card = qobject_cast<VideoCard*>(QApplication::focusWidget());
        // Looks the card up by its id and compares pointers, so a focused card that the grid no
        // longer uses for that video gives an empty id.
        return card && grid->card(card->entry().id) == card ? card->entry().id : QString();
    };
    first->setFocus(Qt::TabFocusReason);
    const QString start = focusedRow();
    ASSERT_FALSE(start.isEmpty());

    // Down a row is a column count on; Up comes back; End reaches the last
    // video, whose card is made only now, and scrolls it into sight.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    auto* down = qobject_cast<VideoCard*>(QApplication::focusWidget());
    ASSERT_NE(down, nullptr);
    EXPECT_NE(down, first);
    // The same column and a lower row: this holds for any column count, without working out which
    // video should be there.
    EXPECT_EQ(down->x(), first->x());
    EXPECT_GT(down->y(), first->y());
    QTest::keyClick(down, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), first);

    QTest::keyClick(first, Qt::Key_End);
    auto* last = qobject_cast<VideoCard*>(QApplication::focusWidget());
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last, first);
    // Having the focus is not enough: the grid must also have scrolled so that the new card lies
    // at least partly in view.
    EXPECT_TRUE(grid->sight().intersects(last->geometry()));
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    QTest::keyClick(last, Qt::Key_Home);
    auto* back = qobject_cast<VideoCard*>(QApplication::focusWidget());
    ASSERT_NE(back, nullptr);
    // Compares ids, not pointers. The grid may have dropped the first card while it was out of
    // sight and made another, so first is not used after End.
    EXPECT_EQ(back->entry().id, start);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);

    // Tab leaves the grid in one step.
    QTest::keyClick(back, Qt::Key_Tab);
    // The arrows cover the cards, so one Tab from any of them has to land outside the grid,
    // however many cards there are.
    EXPECT_FALSE(grid->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(LibraryAccessTest, UpNextRowsTakeTheArrowsAndReturnPlaysTheCurrentRow) {
    go(LibraryPage::home());
    UpNextListView* rows = upNextRows();
    ASSERT_NE(rows, nullptr);
    rows->setFocus(Qt::TabFocusReason);
    // Focusing may or may not set a current row. Home sets the first one when there is none, so
    // that Down leads to row 1.
    if (!rows->currentIndex().isValid())
        QTest::keyClick(rows, Qt::Key_Home);
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->currentIndex().row(), 1);
    // The screen reader hears the current row as the focused child.
    QAccessibleInterface* list = of(rows);
    ASSERT_NE(list->focusChild(), nullptr);
    // Row 1 is the second queued video, number 3, since the queue holds 2 and 3.
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Video 3"));
    EXPECT_TRUE(list->focusChild()->state().focused);
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == std::optional<QString>(id(3)); }));
}

TEST_F(LibraryAccessTest, CheckablesFollowTheirStateNotTheClick) {
    // Assistive technology's Toggle changes a button's state without a
    // click: each switch must act on the change.
    struct Case {
        // Names the case in the trace, so a failure tells which switch ignored its change.
        const char* name;
        LibraryPage page;
        const char* objectName;
        std::function<bool()> acted;
    };
    // The results are read from the library's rules and the stored settings, not from the button,
    // so a switch that only changes its look fails. The layout is read with an empty default, so a
    // setting never written does not pass as a list.
    const Case cases[] = {
        {"keep the next downloaded", LibraryPage::home(), "upnext-keep-home",
         [&] { return library->org().rules.upNextCount == 3; }},
        {"list layout", LibraryPage::of(Kind::all), "layout-list",
         [&] {
             return defaults->get(QStringLiteral("libraryLayout"), QString()) ==
                    QStringLiteral("list");
         }},
        {"remove finished downloads", LibraryPage::of(Kind::offline), "rule-removeFinished",
         [&] { return library->org().rules.removeFinished; }},
        {"keep Watch Later downloaded", LibraryPage::of(Kind::offline), "rule-watchLater",
         [&] { return library->watchLater().downloadAll; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        go(c.page);
        // Found after go(), because each page change builds new buttons.
        auto* button = page()->findChild<QAbstractButton*>(QString::fromLatin1(c.objectName));
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* item = of(button);
        ASSERT_NE(item->actionInterface(), nullptr);
        // Qt offers this action only for a checkable button, so a plain button that merely looks
        // like a switch is caught here.
        EXPECT_TRUE(item->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        // Ends in QAbstractButton::toggle(), which emits toggled() but not clicked(). A handler
        // connected to clicked() would therefore never run.
        item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle(0);
        EXPECT_TRUE(c.acted());
    }
}

} // namespace
