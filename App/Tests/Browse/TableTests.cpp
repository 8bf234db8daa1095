// The video table: its cells per case, the headers per page, the order of
// its rows and of its menus, the selection mirrored with the page's set,
// and the drag of a title cell.
#include "Browse/OfflineBadge.h"
#include "Browse/PageSelection.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoTable.h"
#include "Browse/VideoTableCells.h"
#include "BrowseFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace orvane;
using namespace orvane::testing;
using namespace orvane::VideoTableCells;

namespace {

// Runs the list model, the table view and the stateless cell functions against the fixture's
// library, downloads and clock. A test stores videos, builds a model whose callbacks fetch the
// rows, changes the library or the downloads, and then reads back cells, signals or selected ids.
// Library changes are followed by settle, and download requests by settleDownloads, before the
// result is checked; setActive and refresh are checked straight after the call. The view tests add
// a PageSelection, shared with the table, which holds ids rather than rows. Most tests use the id
// as the title too, so the expected lists read as ids.
class TableTest : public BrowseFixture {
protected:
    // Without a collection the rows are the whole library; with one they follow the collection's
    // own video order, and ids that have no library entry are skipped. The callbacks hold the
    // fixture pointer and a copy of the id, so the model must not outlive the fixture.
    std::unique_ptr<VideoListModel> listModel(std::optional<QUuid> collection = {}) {
        return std::make_unique<VideoListModel>(
            *browseEnv,
            [this, collection] {
                if (!collection)
                    return library->all();
                std::vector<LibraryEntry> entries;
                if (const auto c = library->collection(*collection))
                    for (const QString& id : c->videos)
                        if (const auto e = library->entry(id))
                            entries.push_back(*e);
                return entries;
            },
            [this, collection] {
                // An empty optional marks the page as having no collection of its own, which
                // decides both the header of the collections column and which names its cells
                // leave out.
                return collection ? library->collection(*collection)
                                  : std::optional<VideoCollection>();
            });
    }
    QString cell(VideoListModel& m, const QString& id, int column) {
        return m.data(m.index(m.row(id), column)).toString();
    }
};

TEST_F(TableTest, ProgressAndLengthCells) {
    struct Case {
        const char* name;
        double duration, position;
        bool finished;
        ProgressCell::Kind kind;
        QString progress, length;
    };
    // The cases sit on the edges. 4 of 1000 seconds is 0.4 % and draws no bar, while 6 of 1000 is
    // 0.6 % and does, yet its text is 0% because the figure is cut, not rounded. 2000 of 1000 is
    // held at 100%. A finished entry reads Watched even at position 0, and a zero duration leaves
    // no share to work out, so both cells show the dash. 1000 seconds is 16 minutes and 40
    // seconds.
    const std::vector<Case> cases = {
        {"finished", 1000, 0, true, ProgressCell::Kind::watched, "Watched", "16:40"},
        {"0.4 %", 1000, 4, false, ProgressCell::Kind::none, "\u2014", "16:40"},
        {"0.6 %", 1000, 6, false, ProgressCell::Kind::bar, "0%", "16:40"},
        {"42 %", 1000, 420, false, ProgressCell::Kind::bar, "42%", "16:40"},
        {"past the end", 1000, 2000, false, ProgressCell::Kind::bar, "100%", "16:40"},
        {"no length", 0, 40, false, ProgressCell::Kind::none, "\u2014", "\u2014"},
    };
    for (const Case& c : cases) {
        LibraryEntry entry;
        entry.meta.duration = c.duration;
        entry.position = c.position;
        entry.finished = c.finished;
        const ProgressCell progress = ProgressCell::of(entry);
        EXPECT_EQ(progress.kind, c.kind) << c.name;
        EXPECT_EQ(progress.text, c.progress) << c.name;
        EXPECT_EQ(length(entry), c.length) << c.name;
    }
}

TEST_F(TableTest, OfflineCellsInTheirOrder) {
    for (const char* id : {"run", "wait", "fail", "done", "none"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    // The size is shown in decimal units: 1,200,000,000 bytes read as 1.2 GB, where a division by
    // 1024 three times would give about 1.1.
    markDownloaded(QStringLiteral("done"), 1'200'000'000);
    downloads->request(QStringLiteral("run"));
    downloads->request(QStringLiteral("wait"));
    settleDownloads();
    // This video has also been requested, so the active record must win over the waiting state.
    // The fraction 0.427 must read 42%, since the text is cut down and not rounded to 43%.
    downloads->setActive(QStringLiteral("run"), Downloads::Active{0.427, {}, nullptr, {}, nullptr});
    // A failure as the manager records it: the job ends with an error.
    downloads->setActive(QStringLiteral("fail"), Downloads::Active{0.1, {}, nullptr, {}, nullptr});
    // Builds the cell afresh on each call, so it reflects the downloads and the library as they
    // are at that moment.
    const auto offline = [&](const char* id) {
        return OfflineCell::of(QString::fromLatin1(id), downloads.get(), *library);
    };
    EXPECT_EQ(offline("run").text, QStringLiteral("42%"));
    EXPECT_EQ(offline("run").kind, OfflineCell::Kind::running);
    EXPECT_EQ(offline("wait").text, QStringLiteral("Waiting"));
    EXPECT_EQ(offline("done").text, QStringLiteral("1.2 GB"));
    EXPECT_EQ(offline("done").tone, Tone::green);
    EXPECT_EQ(offline("none").text, QStringLiteral("\u2014"));
}

TEST_F(TableTest, FailedDownloadShowsItsMessage) {
    store(QStringLiteral("fail"), QStringLiteral("Fail"));
    downloads->request(QStringLiteral("fail"));
    settleDownloads();
    // Failing the job only makes sense once it has started, so the test stops here if the request
    // did not start exactly this one.
    ASSERT_EQ(started, QStringList{QStringLiteral("fail")});
    // The message carries a tag on purpose, so that the tooltip check further down has markup to
    // find if the text went through unescaped.
    failJob(QStringLiteral("fail"), QStringLiteral("Download failed: <b>disk</b> full"));
    ASSERT_TRUE(downloads->failed().contains(QStringLiteral("fail")));
    const OfflineCell cell = OfflineCell::of(QStringLiteral("fail"), downloads.get(), *library);
    EXPECT_EQ(cell.kind, OfflineCell::Kind::failed);
    EXPECT_EQ(cell.text, QStringLiteral("Failed"));
    EXPECT_EQ(cell.tone, Tone::orange);
    EXPECT_TRUE(cell.toolTip.contains(QStringLiteral("disk"))) << cell.toolTip.toStdString();
    auto m = listModel();
    // Qt tooltips render text that looks like rich text, so a raw tag from an error message would
    // be interpreted. The check goes through the model's tooltip role because that is what a view
    // asks for. Row 0 is the only video stored.
    EXPECT_FALSE(m->data(m->index(0, VideoListModel::offline), Qt::ToolTipRole)
                     .toString()
                     .contains(QStringLiteral("<b>")))
        << "the message shows as written, never as markup";
    // The badge shows nothing for a failure.
    EXPECT_FALSE(OfflineBadge::of(QStringLiteral("fail"), downloads.get(), *library).isVisible());
}

TEST_F(TableTest, CollectionsColumnLeavesOutThePageOwnCollection) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    const QUuid mix =
        makeCollection(QStringLiteral("Mix"), {QStringLiteral("a"), QStringLiteral("b")});
    // Video a is now in two collections and b in one. On the Mix page that leaves a with one other
    // name and b with none, so the named cell and the dash are both covered.
    library->addToCollection({QStringLiteral("a")}, Library::watchLaterID());
    auto all = listModel();
    auto page = listModel(mix);
    EXPECT_EQ(all->headerData(VideoListModel::collections, Qt::Horizontal).toString(),
              QStringLiteral("Collections"));
    EXPECT_EQ(page->headerData(VideoListModel::collections, Qt::Horizontal).toString(),
              QStringLiteral("Also in"));
    // Watch Later comes before Mix although a was put into it last, so the names do not follow the
    // order in which the video was added.
    EXPECT_EQ(cell(*all, QStringLiteral("a"), VideoListModel::collections),
              QStringLiteral("Watch Later, Mix"));
    EXPECT_EQ(cell(*page, QStringLiteral("a"), VideoListModel::collections),
              QStringLiteral("Watch Later"));
    EXPECT_EQ(cell(*page, QStringLiteral("b"), VideoListModel::collections),
              QStringLiteral("\u2014"));
    // Walks the columns by number, so a column that is added, dropped or reordered fails here,
    // even where other tests reach columns through their enum names.
    QStringList headers;
    for (int column = 0; column < all->columnCount(); ++column)
        headers.append(all->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers,
              (QStringList{"Title", "Length", "Progress", "Collections", "Added", "Offline"}));
}

// All Videos reads its rows from the entries alone: an organisation change
// (Download All's requests, a video put in a collection) redraws the
// Collections column and does not read 10,000 rows again; an entry change
// still does.
TEST_F(TableTest, AnOrganisationChangeRedrawsTheCollectionsWithoutReadingTheRows) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    int reads = 0;
    // Built directly rather than through listModel, because the test needs a callback that counts
    // its calls and sets the trailing constructor arguments itself.
    VideoListModel all(
        *browseEnv,
        [this, &reads] {
            ++reads;
            return library->all();
        },
        [] { return std::optional<VideoCollection>(); }, nullptr, false);
    QSignalSpy changed(&all, &QAbstractItemModel::dataChanged);
    QSignalSpy refreshed(&all, &VideoListModel::refreshed);
    // Reads made while the model was being built do not count; from here on the counter shows only
    // what the changes below cause.
    reads = 0;
    // Two different organisation changes are made before one settle, and the single refreshed
    // signal expected below shows that they are handled together.
    library->addToCollection({QStringLiteral("a")}, Library::watchLaterID());
    library->request(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    settle();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(cell(all, QStringLiteral("a"), VideoListModel::collections),
              QStringLiteral("Watch Later"));
    // Other columns may be redrawn as well, so it is enough that one signal spans the collections
    // column over both rows. The signal may cover a wider range of columns, which is why the test
    // compares bounds instead of asking for equality.
    const bool collectionsRedrawn =
        std::any_of(changed.begin(), changed.end(), [](const auto& args) {
            // The argument list has a deduced type inside this generic lambda, so the template
            // keyword is needed for the call to parse.
            const auto top = args.at(0).template value<QModelIndex>();
            const auto bottom = args.at(1).template value<QModelIndex>();
            return top.column() <= VideoListModel::collections &&
                   bottom.column() >= VideoListModel::collections && top.row() == 0 &&
                   bottom.row() == 1;
        });
    EXPECT_TRUE(collectionsRedrawn);

    library->update(QStringLiteral("b"), false, [](LibraryEntry& e) { e.position = 12; });
    settle();
    // The counter was not reset after the organisation changes, so 1 means none for those and
    // exactly one for the position change.
    EXPECT_EQ(reads, 1);
}

TEST_F(TableTest, AddedShowsTheTimeTodayElseMonthAndDay) {
    // The cell text depends on the default locale, so it is fixed here to make the AM/PM pattern
    // and the month name predictable on every machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    LibraryEntry entry;
    entry.lastWatched = clock.now();
    const QString today = VideoTableCells::added(entry, clock);
    // The separator before AM or PM may be a plain space, a narrow no-break space (U+202F) or
    // absent, because locale data differs between Qt builds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}[\\s\\x{202F}]?[AP]M$"))
                    .match(today)
                    .hasMatch())
        << today.toStdString();
    // Three whole days back, 259,200 seconds, is a different calendar day whatever the hour or
    // time zone of the test clock.
    const Date earlier = clock.now().addingSeconds(-3 * 86400);
    entry.lastWatched = earlier;
    const QString day =
        QLocale(QStringLiteral("en_US"))
            .toString(earlier.toQDateTime().toLocalTime().date(), QStringLiteral("MMM d"));
    EXPECT_EQ(VideoTableCells::added(entry, clock), day);
    // lastWatched is still three days back, so getting today's time again shows that it is used
    // only while no added date is set.
    entry.added = clock.now();
    EXPECT_EQ(VideoTableCells::added(entry, clock), today) << "the added date wins";
    // The default locale belongs to the whole process and would reach later tests. The checks
    // above are EXPECTs, so a failing one still gets to this line.
    QLocale::setDefault(QLocale::c());
}

TEST_F(TableTest, SelectionMirrorsBothWaysAndMenusUseTableOrder) {
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    auto m = listModel();
    ASSERT_EQ(m->ids(), (QStringList{"d", "c", "b", "a"})) << "newest first";
    PageSelection selection;
    // The id gone matches no row. It must neither be highlighted nor counted in menus, yet it has
    // to survive changes made in the table.
    selection.set({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("gone")});
    VideoTable table(*browseEnv, *m, selection);
    host(table);
    QStringList selectedRows;
    for (const QModelIndex& index : table.selectionModel()->selectedRows())
        selectedRows.append(m->entries()[index.row()].id);
    // Qt promises no row order for selectedRows, so the ids are sorted before they are compared.
    selectedRows.sort();
    EXPECT_EQ(selectedRows, (QStringList{"a", "c"}));

    // A selected row stands for the whole selection, listed from the top of the table down: the
    // rows are d, c, b, a, so c comes before a. A row outside the selection, as b is in the next
    // check, stands for itself alone.
    EXPECT_EQ(table.idsFor(m->row(QStringLiteral("a"))), (QStringList{"c", "a"}));
    EXPECT_EQ(table.idsFor(m->row(QStringLiteral("b"))), QStringList{"b"});
    auto menu = table.menuFor(m->row(QStringLiteral("a")));
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Play 2 Videos"));

    // Selecting in the view replaces the ids that have rows, so a and c give way to b, while the
    // view has no say over an id without a row.
    table.selectRow(m->row(QStringLiteral("b")));
    EXPECT_EQ(selection.ids(), (QSet<QString>{"b", "gone"})) << "ids off the page stay";

    table.activate(m->row(QStringLiteral("b")));
    // Playback starts asynchronously, so the test waits for the player's entry to change instead
    // of reading it at once.
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("b"); }));

    // Return on the current row plays it, as a double-click does.
    table.setCurrentIndex(m->index(m->row(QStringLiteral("d")), 0));
    // Making d current also selects it, which replaces b in the page's set. The key press below
    // relies on d being current.
    ASSERT_EQ(selection.ids(), (QSet<QString>{"d", "gone"}));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&table, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("d"); }));

    const auto data = table.dragData(m->row(QStringLiteral("c")));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("c"));
    // A null result is what tells Qt not to start a drag from this cell.
    EXPECT_EQ(m->mimeData({m->index(0, VideoListModel::length)}), nullptr)
        << "only the title cell drags";
}

// Notes the first item of every menu that shows and closes it at once, as
// a user's Escape would.
class MenuCloser : public QObject {
public:
    // Installed on the application, the filter sees the events of every widget, so it also catches
    // menus that the test holds no pointer to. It works for as long as the object lives.
    MenuCloser() { qApp->installEventFilter(this); }
    ~MenuCloser() override { qApp->removeEventFilter(this); }
    QStringList firstItems;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && event->type() == QEvent::Show) {
            // A menu without items still adds an empty string, so the length of the list stays
            // equal to the number of menus shown.
            firstItems.append(menu->actions().isEmpty() ? QString()
                                                        : menu->actions().front()->text());
            // The menu is still in the middle of being shown here, so closing waits for the next
            // turn of the event loop. With the menu as the timer's context, the call is dropped if
            // the menu is destroyed first.
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
        }
        // The event is only observed; returning true would keep it from the menu itself.
        return false;
    }
};

// The table's highlight follows the selected ids while rows come in above
// them, move past them and go.
TEST_F(TableTest, TheSelectionStaysOnItsVideosAsRowsComeMoveAndGo) {
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    auto m = listModel();
    PageSelection selection;
    selection.set({QStringLiteral("b"), QStringLiteral("d")});
    VideoTable table(*browseEnv, *m, selection);
    host(table);
    // Reads the highlight from the view's selection model and not from the page's set, so it
    // catches a view that has drifted to other videos while the ids stayed right.
    const auto highlighted = [&] {
        QStringList ids;
        for (const QModelIndex& index : table.selectionModel()->selectedRows())
            ids.append(m->entries()[static_cast<std::size_t>(index.row())].id);
        ids.sort();
        return ids;
    };
    ASSERT_EQ(highlighted(), (QStringList{"b", "d"}));

    // The new row pushes the others down by one, so a highlight kept by row number would now sit
    // on the wrong videos.
    store(QStringLiteral("new"), QStringLiteral("New"));
    settle(0);
    ASSERT_EQ(m->ids().front(), QStringLiteral("new"));
    EXPECT_EQ(highlighted(), (QStringList{"b", "d"})) << "after a row came in on top";

    // b becomes the newest: it moves past d and the new one.
    library->update(QStringLiteral("b"), false,
                    [this](LibraryEntry& e) { e.added = clock.now().addingSeconds(3600); });
    settle(0);
    ASSERT_EQ(m->ids().front(), QStringLiteral("b"));
    EXPECT_EQ(highlighted(), (QStringList{"b", "d"})) << "after b moved to the top";

    // c is not selected, so its removal must leave the highlighted ids as they are.
    library->remove(QStringList{QStringLiteral("c")});
    settle(0);
    EXPECT_EQ(highlighted(), (QStringList{"b", "d"})) << "after a row went";
}

TEST_F(TableTest, RightClickOpensTheMenuOfTheRowUnderThePointer) {
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    auto m = listModel();
    PageSelection selection;
    selection.set({QStringLiteral("a"), QStringLiteral("c")});
    VideoTable table(*browseEnv, *m, selection);
    host(table);
    // The check needs a header with real height: the offset between table and viewport coordinates
    // comes from it, and without it a mix-up of the two would go unnoticed.
    ASSERT_TRUE(table.horizontalHeader()->isVisible());
    ASSERT_GT(table.horizontalHeader()->height(), 0);

    // A mouse's menu event reaches the rows' viewport in its coordinates;
    // the upper part of a row must not be taken for the row above.
    const struct {
        const char* id;
        const char* first;
    } cases[] = {{"d", "Play"}, {"c", "Play 2 Videos"}, {"b", "Play"}};
    // The order matters. d lies outside the selection and is clicked first, and c must still offer
    // two videos afterwards, so opening a menu on an unselected row must leave the selection
    // alone.
    for (const auto& c : cases) {
        MenuCloser closer;
        const QRect row = table.visualRect(m->index(m->row(QString::fromLatin1(c.id)), 0));
        // Eight pixels below the row's top edge is close enough that subtracting the header height
        // by mistake would land on the row above.
        const QPoint at(row.left() + 20, row.top() + 8);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &click);
        // Comparing the whole list also checks that the click opened exactly one menu.
        EXPECT_EQ(closer.firstItems, QStringList{QString::fromLatin1(c.first)}) << c.id;
    }
}

TEST_F(TableTest, UpdatesInPlaceByIdAndTicksTouchOnlyTheirCell) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    auto m = listModel();
    // The spies are made after the model, so they count only what the later steps cause. The reset
    // spy has to stay empty to the end, because a reset makes views drop their selection and
    // current row.
    QSignalSpy resets(m.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(m.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(m.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(m.get(), &QAbstractItemModel::dataChanged);

    store(QStringLiteral("new"), QStringLiteral("New"));
    settle(0);
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(m->ids().front(), QStringLiteral("new"));
    library->update(QStringLiteral("b"), true, [](LibraryEntry& e) { e.position = 300; });
    settle(0);
    // ASSERT, because the next line reads the first signal and there must be one.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), m->row(QStringLiteral("b")));
    library->remove(QStringList{QStringLiteral("c")});
    settle(0);
    EXPECT_EQ(removes.size(), 1);
    EXPECT_EQ(m->ids(), (QStringList{"new", "b", "a"}));

    changes.clear();
    downloads->request(QStringLiteral("a"));
    settleDownloads();
    // The request itself changes the cell to its waiting state; those signals are cleared so that
    // only the tick is counted.
    changes.clear();
    downloads->setActive(QStringLiteral("a"), Downloads::Active{0.5, {}, nullptr, {}, nullptr});
    // No settle comes between the tick and this check, so the model has to signal directly from
    // setActive.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex(),
              m->index(m->row(QStringLiteral("a")), VideoListModel::offline));
    EXPECT_EQ(cell(*m, QStringLiteral("a"), VideoListModel::offline), QStringLiteral("50%"));
    EXPECT_EQ(resets.size(), 0);
}

// A new list is applied as the rows that came, went, moved or changed, one
// signal each keyed by id, and every id's row is right whenever a view
// hears a signal: the first one still sees the rows as they were, the
// later ones as they are at that step.
TEST_F(TableTest, AppliesANewListAsTheRowsThatChanged) {
    // signalsSeen lists the signals in order, separated by spaces: + for rows in, - for rows out,
    // ~ for a move and * for a changed entry. Ids joined by commas were covered by one signal.
    struct Case {
        const char* name;
        QStringList before, after;
        QStringList retitled; // kept ids whose entry changes as well
        QStringList signalsSeen;
    };
    const auto ids = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    // The expected signals follow from removing first, from the bottom up, and then filling the
    // new order from the top. In the last mixed case a b c d e loses d, then b, leaving a c e; e
    // moves up, x goes in below it, c moves above a to give e x c a, and c's new title is reported
    // last. This is also why a moving down two places appears as b and c moving up.
    const Case cases[] = {
        {"nothing changes", ids("a b c"), ids("a b c"), {}, {}},
        {"one changes in place", ids("a b c"), ids("a b c"), ids("b"), ids("*b")},
        {"one comes in on top", ids("a b c d"), ids("n a b c d"), {}, ids("+n")},
        {"one comes in at the end", ids("a b c"), ids("a b c n"), {}, ids("+n")},
        {"one goes from the middle", ids("a b c d"), ids("a c d"), {}, ids("-b")},
        {"a run goes at once", ids("a b c d e"), ids("a e"), {}, ids("-b,c,d")},
        {"one moves up", ids("a b c d"), ids("a d b c"), {}, ids("~d")},
        {"one moves down", ids("a b c d"), ids("b c a d"), {}, ids("~b ~c")},
        {"all turn round", ids("a b c d"), ids("d c b a"), {}, ids("~d ~c ~b")},
        {"the ends change around a new one", ids("a b c"), ids("n a b c"), ids("a c"),
         ids("+n *a *c")},
        {"all at once", ids("a b c d e"), ids("e x c a"), ids("c"), ids("-d -b ~e +x ~c *c")},
        {"from none", {}, ids("a b"), {}, ids("+a +b")},
        {"to none", ids("a b"), {}, {}, ids("-a,b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed date makes entries with the same id and title equal, so a change signal can
        // only come from a real difference.
        const auto entry = [](const QString& id, const QString& title) {
            VideoMeta meta;
            meta.id = id;
            meta.title = title;
            return LibraryEntry::create(id, meta, Date::fromReferenceSeconds(700000000));
        };
        std::vector<LibraryEntry> shown;
        for (const QString& id : c.before)
            shown.push_back(entry(id, id));
        // The callback captures the list by reference, so assigning to it later and calling
        // refresh is how a case hands over its new rows.
        VideoListModel m(
            *browseEnv, [&shown] { return shown; }, [] { return std::optional<VideoCollection>(); });
        // Checks the model against Qt's rules for begin and end signals at every step, and Fatal
        // ends the run at the first breach.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);

        QHash<QString, int> rowsBefore;
        for (int row = 0; row < c.before.size(); ++row)
            rowsBefore.insert(c.before[row], row);
        QStringList seen;
        bool firstSignal = true;
        // Tests the id-to-row index in both directions: every row's id must map back to that row,
        // and equal sizes rule out ids left over from removed rows.
        const auto numberedRight = [&m] {
            for (int row = 0; row < m.rowCount(); ++row)
                if (m.row(m.entries()[static_cast<std::size_t>(row)].id) != row)
                    return false;
            return m.rowIndex().size() == m.rowCount();
        };
        const auto idsOf = [&m](int first, int last) {
            QStringList span;
            for (int row = first; row <= last; ++row)
                span.append(m.entries()[static_cast<std::size_t>(row)].id);
            return span.join(QLatin1Char(','));
        };
        // Only the first structural signal of a refresh is compared with the old rows, as later
        // ones rightly see the steps already applied. The exchange clears the flag on the first
        // call.
        const auto beginning = [&] {
            if (std::exchange(firstSignal, false)) {
                EXPECT_EQ(m.rowIndex(), rowsBefore) << "the first signal sees the rows before";
            }
        };
        // Removals and moves are noted in the about-to signals, while the rows still stand at the
        // announced numbers. An insertion is noted only after it has happened, since its ids are
        // not in the entries before.
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             beginning();
                             seen.append(QLatin1Char('-') + idsOf(first, last));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeMoved,
                         [&](const QModelIndex&, int first, int last) {
                             beginning();
                             seen.append(QLatin1Char('~') + idsOf(first, last));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, beginning);
        QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) {
                             seen.append(QLatin1Char('+') + idsOf(first, last));
                         });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& top, const QModelIndex& bottom) {
                             // A changed entry may affect any cell, so the signal has to span the
                             // full width, unlike a download tick, which names a single cell.
                             EXPECT_EQ(top.column(), 0);
                             EXPECT_EQ(bottom.column(), m.columnCount() - 1);
                             seen.append(QLatin1Char('*') + idsOf(top.row(), bottom.row()));
                         });
        // Connected after the recording slots, and Qt calls slots in connection order, so a
        // failure message already includes the signal being checked.
        const auto checkRows = [&] {
            EXPECT_TRUE(numberedRight()) << seen.join(QLatin1Char(' ')).toStdString();
        };
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, checkRows);
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, checkRows);
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, checkRows);
        QObject::connect(&m, &QAbstractItemModel::dataChanged, checkRows);
        QSignalSpy orderChanges(&m, &VideoListModel::orderChanged);

        std::vector<LibraryEntry> next;
        for (const QString& id : c.after) {
            const auto kept = std::find_if(shown.begin(), shown.end(),
                                           [&id](const LibraryEntry& e) { return e.id == id; });
            // Kept ids reuse the entry already shown, so they compare equal unless the retitled
            // list changes their title on the next lines.
            next.push_back(kept == shown.end() ? entry(id, id) : *kept);
            if (c.retitled.contains(id))
                next.back().meta.title = id + QStringLiteral(" again");
        }
        shown = next;
        m.refresh();

        EXPECT_EQ(m.ids(), c.after);
        EXPECT_TRUE(m.entries() == shown);
        EXPECT_TRUE(numberedRight());
        EXPECT_EQ(m.row(QStringLiteral("gone")), -1);
        for (const QString& id : c.before) {
            if (!c.after.contains(id)) {
                EXPECT_EQ(m.row(id), -1) << id.toStdString();
            }
        }
        EXPECT_EQ(seen, c.signalsSeen) << seen.join(QLatin1Char(' ')).toStdString();
        const bool reordered = c.before != c.after;
        // One refresh announces a new order at most once, however many row signals it took: the
        // mixed case sends six and still counts 1. A mere title change counts 0.
        EXPECT_EQ(orderChanges.count(), reordered ? 1 : 0);
    }
}

TEST_F(TableTest, ADownloadTickTouchesOnlyTheRunningRowHoweverManyWait) {
    QStringList ids;
    for (int i = 0; i < 200; ++i) {
        ids.append(QStringLiteral("v%1").arg(i));
        store(ids.back(), ids.back());
    }
    auto m = listModel();
    // Pausing before the request keeps all 200 videos in the queue, so none starts by itself and
    // the one marked active below is the only running row.
    downloads->setPaused(true);
    downloads->request(ids);
    settleDownloads();
    ASSERT_EQ(downloads->queue().size(), 200u);
    const QString running = ids[7];
    // The step from waiting to running happens before the spy exists, so the count below holds
    // progress ticks alone.
    downloads->setActive(running, Downloads::Active{0.1, {}, nullptr, {}, nullptr});

    QSignalSpy changes(m.get(), &QAbstractItemModel::dataChanged);
    for (const double fraction : {0.2, 0.3, 0.4, 0.5}) {
        downloads->setActive(running, Downloads::Active{fraction, {}, nullptr, {}, nullptr});
        // A store of the same record changes no row.
        downloads->setActive(running, Downloads::Active{fraction, {}, nullptr, {}, nullptr});
    }
    // Eight stores but four different fractions, each unlike the one before, so exactly four
    // signals are due.
    ASSERT_EQ(changes.size(), 4);
    for (const QList<QVariant>& change : changes) {
        EXPECT_EQ(change.at(0).toModelIndex(), m->index(m->row(running), VideoListModel::offline));
        // Equal corners mean the signal covers one cell, so a tick costs the same however long the
        // queue is.
        EXPECT_EQ(change.at(1).toModelIndex(), change.at(0).toModelIndex());
    }
    EXPECT_EQ(cell(*m, running, VideoListModel::offline), QStringLiteral("50%"));
    EXPECT_EQ(cell(*m, ids[8], VideoListModel::offline), QStringLiteral("Waiting"));
}

} // namespace
