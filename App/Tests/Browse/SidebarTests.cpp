// The library screen and its sidebar: rows, counts and visibility per
// state, changed in place (never reset); the highlight and the model's
// page both ways; drops of video ids on every kind of row; collection
// reordering, renaming, deleting and keeping downloaded; the channel menu;
// the Offline row and its motion; the sidebar's stored visibility and
// width, and its glide as it is hidden and shown.
#include "AnimationClock.h"
#include "Browse/BrowseViews.h"
#include "Browse/LibraryPageView.h"
#include "Browse/LibraryScreen.h"
#include "Browse/LibrarySidebar.h"
#include "Browse/OfflineItem.h"
#include "Browse/RenameCollectionDialog.h"
#include "Browse/SidebarItemDelegate.h"
#include "Browse/SidebarModel.h"
#include "Browse/TestIDRole.h"
#include "BrowseFixture.h"
#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"
#include "Player/WindowState.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/ProgressGlide.h"
#include "Shell/RollingNumber.h"
#include "Shell/SidebarDivider.h"

#include <QAbstractItemModelTester>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

using Kind = LibraryPage::Kind;

// Shares one sidebar, made on first use, between the tests and their helpers, together with ways
// to read its rows as text, find them by page or test id and drop things on them. Tests change the
// library, the model or the downloads, let pending events run with settle, then read the rows
// again.
class SidebarTest : public BrowseFixture {
protected:
    // Builds the sidebar on the first call and returns the same one afterwards. rows() and the
    // helpers that use it come through here, so whatever a test puts into the library or browseEnv
    // before the first such call is already there when the sidebar is made.
    LibrarySidebar& sidebar() {
        if (!sidebar_) {
            sidebar_ = new LibrarySidebar(*browseEnv, window.get());
            // The tester watches the model from here on and checks its signals and indexes at each
            // change. In Warning mode a broken rule is logged and does not fail the test, so look
            // at the output as well after changing the model.
            tester_ = std::make_unique<QAbstractItemModelTester>(
                sidebar_->rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
            window->resize(260, 760);
            // Clicks and drops take their positions from visualRect, so the list needs a real size
            // and must be shown before a test uses it.
            sidebar_->setGeometry(0, 0, 260, 760);
            window->show();
            settle(0);
        }
        return *sidebar_;
    }
    SidebarModel& rows() { return *sidebar().rows(); }

    // Each row as its title, children indented; counts in brackets.
    QStringList outline() {
        // Walks two levels only, sections and their children, which is as deep as the expected
        // outlines go. A child with a count reads like "  All Videos [12]".
        QStringList lines;
        SidebarModel& m = rows();
        for (int i = 0; i < m.rowCount(); ++i) {
            const QModelIndex top = m.index(i, 0);
            lines << describe(top);
            for (int j = 0; j < m.rowCount(top); ++j)
                lines << QStringLiteral("  ") + describe(m.index(j, 0, top));
        }
        return lines;
    }
    // Takes the number from the delegate's own countText, so a test compares the text meant for
    // drawing and not a raw value. An empty count adds no brackets: "Cats [2]" becomes "Cats" once
    // nothing is new.
    static QString describe(const QModelIndex& index) {
        const QString count = SidebarItemDelegate::countText(index);
        return index.data().toString() + (count.isEmpty() ? QString() : " [" + count + "]");
    }
    QModelIndex withTestID(const QString& id) {
        // The search begins at the first top-level row and needs MatchRecursive to reach the rows
        // inside sections. It stops at the first hit; with no hit the caller gets an invalid
        // index, which several tests use to show that a row is absent.
        const QModelIndexList found = rows().match(rows().index(0, 0), testIDRole, id, 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    QModelIndex rowOf(const LibraryPage& page) { return rows().indexOf(page); }

    // A drag of text dropped onto the middle of the row, as the desktop
    // delivers it; whether the list took it.
    bool drop(const QModelIndex& target, const QString& text) {
        QMimeData data;
        data.setText(text);
        return dropData(target, data);
    }
    // Plays a whole drag through the viewport and reports whether the final drop event was
    // accepted. yOffset moves the pointer from the middle of the row: zero drops onto the row,
    // while a value near half the row's height aims at the gap beside it.
    bool dropData(const QModelIndex& target, const QMimeData& data, int yOffset = 0) {
        QTreeView& list = *sidebar().list();
        // A row outside the visible part has no usable position, so it is scrolled into view
        // before its rectangle is read.
        list.scrollTo(target);
        const QPoint at = list.visualRect(target).center() + QPoint(0, yOffset);
        // The view works out the target and whether it takes the data from the enter and move
        // events, so both must come before the drop. sendEvent delivers each one before it
        // returns, which lets data live on the caller's stack.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &dropped);
        settle(0);
        return dropped.isAccepted();
    }
    // Lists the collections in library order. Watch Later is not among them, although the library
    // keeps it in the same list of collections.
    QStringList collectionNames() const {
        QStringList names;
        for (const VideoCollection& c : library->userCollections())
            names << c.name;
        return names;
    }
    // Puts a canned answer in place, runs the search to its end and leaves the results in the
    // model. Id "x" gets the title "Result x". The results are not library entries yet, which the
    // drop test depends on.
    void searchFor(std::initializer_list<const char*> ids) {
        json::Value entries = json::Value::array();
        for (const char* id : ids)
            entries.push_back({{"id", id}, {"title", std::string("Result ") + id}});
        answerResult("search", json::Value{{"entries", entries}});
        waitForTask(model->search(QStringLiteral("cats")));
        settle(0);
    }

    // The window is the sidebar's parent and deletes it; the QPointer turns null if that happens.
    QPointer<LibrarySidebar> sidebar_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// Starts from an empty library, fills it and takes a channel away again, and expects the same
// model to follow by inserting, changing and removing rows.
TEST_F(SidebarTest, RowsAndCountsFollowTheLibraryInPlace) {
    EXPECT_EQ(outline(),
              (QStringList{"Home", "Up Next", "Library", "  All Videos", "  Continue Watching",
                           "  Watch Later", "  Finished", "Collections",
                           "  Drag videos here, or press + to make one", "Offline"}));
    const QModelIndex placeholder = rows().placeholderIndex();
    ASSERT_TRUE(placeholder.isValid());
    EXPECT_FALSE(rows().flags(placeholder) & (Qt::ItemIsSelectable | Qt::ItemIsDropEnabled));
    for (auto section : {SidebarModel::Section::library, SidebarModel::Section::collections})
        EXPECT_FALSE(rows().flags(rows().headerIndex(section)) & Qt::ItemIsSelectable);

    // A reset or a layout change would also end in the right outline, but a reset costs the view
    // its selection and its expanded sections. The spies tell that apart from changes made in
    // place.
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&rows(), &QAbstractItemModel::layoutChanged);
    // A persistent index stays valid only while its row does. Taken before the library fills, it
    // shows later that the All Videos row was updated and not replaced.
    const QPersistentModelIndex all = rowOf(LibraryPage::of(Kind::all));

    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("v%1").arg(i);
        // Only v0 has a saved position and only v1 is finished. Continue Watching is still
        // expected to show 11, that is 12 less the finished one: a position of zero does not keep
        // a stored entry out of the count.
        store(id, id, 600, i == 0 ? 60 : 0, i == 1);
        twelve << id;
    }
    makeCollection(QStringLiteral("Mix"), twelve);
    makeCollection(QStringLiteral("Empty"), {});
    library->addToEnd({QStringLiteral("v2"), QStringLiteral("v3")});
    library->addToCollection({QStringLiteral("v4")}, Library::watchLaterID());
    library->follow(QStringLiteral("https://www.youtube.com/@cats"), QStringLiteral("Cats"));
    const QString cats = library->org().channels->front().id;
    // A channel's first listing counts as seen; the next one brings news.
    library->setFeed(cats, {FeedVideo{QStringLiteral("f0"), QStringLiteral("Old"), 60}});
    // f0 is listed again among the three, so the channel's count must come to 2 and not 3.
    library->setFeed(cats, {FeedVideo{QStringLiteral("f1"), QStringLiteral("New 1"), 60},
                            FeedVideo{QStringLiteral("f2"), QStringLiteral("New 2"), 60},
                            FeedVideo{QStringLiteral("f0"), QStringLiteral("Old"), 60}});
    settle(0);

    EXPECT_EQ(outline(), (QStringList{"Home", "Up Next [2]", "Library", "  All Videos [12]",
                                      "  Continue Watching [11]", "  Watch Later [1]",
                                      "  Finished [1]", "Collections", "  Mix [12]", "  Empty",
                                      "Channels", "  Cats [2]", "Offline"}))
        << "a count of 0 shows no number";
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    ASSERT_TRUE(all.isValid());
    EXPECT_EQ(all.data().toString(), QStringLiteral("All Videos"));

    // Seen videos leave the channel's count; unfollowing the last channel
    // takes the whole section away.
    library->markSeen(cats);
    settle(0);
    EXPECT_EQ(describe(rowOf(LibraryPage::channel(cats))), QStringLiteral("Cats"));
    library->unfollow(cats);
    settle(0);
    EXPECT_FALSE(rows().headerIndex(SidebarModel::Section::channels).isValid());
    EXPECT_EQ(resets.count(), 0);
}

// The counts of Continue Watching and Finished follow each change of single
// entries (a saved position, a start, a removal) and a whole new set of
// entries alike, as counting the library afresh gives them.
TEST_F(SidebarTest, ListCountsFollowSingleAndWholeChanges) {
    // v0 and v1 are stored as finished and v2 to v5 as in progress, which gives the 2 and 4 of the
    // first step.
    for (int i = 0; i < 6; ++i)
        store(QStringLiteral("v%1").arg(i), QStringLiteral("V"), 600, 60, i < 2);
    settle(0);
    // Joins both rows into one string, so a change that moves an entry from one list to the other
    // is checked on both sides at once. A count of zero leaves out its brackets, as in the last
    // step.
    const auto counts = [this] {
        return describe(rowOf(LibraryPage::of(Kind::continueWatching))) + QStringLiteral(", ") +
               describe(rowOf(LibraryPage::of(Kind::finished)));
    };
    const auto finishing = [this](const char* id, bool finished) {
        library->update(QString::fromLatin1(id), true,
                        [finished](LibraryEntry& e) { e.finished = finished; });
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* counts;
    };
    // The steps build on each other, so their order matters. Finishing v3 turns 4 and 2 into 3 and
    // 3, and taking v0 back restores 4 and 2. Removing v1, finished, and "new", in progress, later
    // takes one from each list, 5 and 2 to 4 and 1.
    const Step steps[] = {
        {"as stored", [] {}, "Continue Watching [4], Finished [2]"},
        {"a save near the end", [&] { finishing("v3", true); },
         "Continue Watching [3], Finished [3]"},
        {"a save further back", [&] { finishing("v0", false); },
         "Continue Watching [4], Finished [2]"},
        {"a save that stays in progress",
         [&] {
             library->update(QStringLiteral("v4"), true, [](LibraryEntry& e) { e.position = 90; });
         },
         "Continue Watching [4], Finished [2]"},
        {"a video added, not started",
         [&] {
             VideoMeta meta;
             meta.id = QStringLiteral("new");
             library->add(meta);
         },
         "Continue Watching [4], Finished [2]"},
        {"its playback starts",
         [&] {
             // Clearing unstarted is what brings the added video into Continue Watching: the count
             // goes from 4 to 5 here, after adding it alone had left 4.
             library->update(QStringLiteral("new"), true,
                             [](LibraryEntry& e) { e.unstarted = std::nullopt; });
         },
         "Continue Watching [5], Finished [2]"},
        {"two removed", [&] { library->remove({QStringLiteral("v1"), QStringLiteral("new")}); },
         "Continue Watching [4], Finished [1]"},
        {"all entries assigned at once",
         [&] {
             // Works on a copy and hands it back whole, so the counts cannot be kept by following
             // single entries. Five entries remain by now (v0 and v2 to v5), hence Finished [5].
             Library::Entries entries = library->entries();
             for (LibraryEntry& entry : entries)
                 entry.finished = true;
             library->setEntries(std::move(entries));
         },
         "Continue Watching, Finished [5]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle(0);
        EXPECT_EQ(counts(), QString::fromLatin1(step.counts));
    }
}

TEST_F(SidebarTest, SearchResultsRowShowsWhileSearchingOrWithResults) {
    EXPECT_FALSE(rowOf(LibraryPage::of(Kind::search)).isValid());
    // The delay holds the empty answer back, so the row can be looked at while the search is still
    // running.
    answer("search",
           json::Value{{"delay", 2.0}, {"result", json::Value{{"entries", json::Value::array()}}}});
    model->setPage(LibraryPage::of(Kind::search));
    auto running = model->search(QStringLiteral("nothing"));
    settle(0);
    ASSERT_TRUE(model->searching());
    const QModelIndex row = rowOf(LibraryPage::of(Kind::search));
    ASSERT_TRUE(row.isValid()) << "listed while the search runs";
    // Row 0 puts the search row ahead of Home, so each top-level row below moves down by one while
    // it is listed.
    EXPECT_EQ(row.row(), 0);
    EXPECT_EQ(row.data().toString(), QStringLiteral("Search Results"));
    EXPECT_FALSE(row.data(testIDRole).isValid());
    // The page was set to search before the row existed. The highlight therefore has to be applied
    // when the row appears, not only when the page changes.
    EXPECT_TRUE(sidebar().list()->selectionModel()->isSelected(row));
    waitForTask(std::move(running));
    settle(0);
    EXPECT_FALSE(rowOf(LibraryPage::of(Kind::search)).isValid()) << "no results: no row";
    // Removing the highlighted row must not write a new page back to the model, even though the
    // view loses its selection with it.
    EXPECT_EQ(model->page(), LibraryPage::of(Kind::search)) << "the page is left as it was";

    searchFor({"aaaaaaaaaaa"});
    EXPECT_TRUE(rowOf(LibraryPage::of(Kind::search)).isValid());
}

TEST_F(SidebarTest, TestIdentifiersComeFromTheRowRole) {
    makeCollection(QStringLiteral("Films & Docs"), {});
    // Set before the first withTestID below, because that call makes the sidebar. Without this
    // hook there is no Devices row at all, as the next test shows.
    browseEnv->devicesItem = [](const ViewEnvironment&, QWidget* parent) -> QWidget* {
        auto* item = new QLabel(QStringLiteral("iPhone & iPad"), parent);
        item->setObjectName(QStringLiteral("devicesStandIn"));
        return item;
    };
    for (const char* id :
         {"row-Home", "row-Up Next", "row-All Videos", "row-Continue Watching", "row-Watch Later",
          "row-Finished", "row-Films & Docs", "row-Offline", "row-Devices"}) {
        // Each id is "row-" followed by the row's title as it stands, ampersand included. The
        // Devices row is the exception, since its id differs from the text it shows.
        SCOPED_TRACE(id);
        EXPECT_TRUE(withTestID(QString::fromUtf8(id)).isValid());
    }
    // The Offline and device rows are widgets on their rows.
    QTreeView& list = *sidebar().list();
    // indexWidget gives back the widget placed on the row, so this ties the id in the model to the
    // very object that offlineItem() returns.
    EXPECT_EQ(list.indexWidget(withTestID(QStringLiteral("row-Offline"))), sidebar().offlineItem());
    QWidget* devices = list.indexWidget(withTestID(QStringLiteral("row-Devices")));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->objectName(), QStringLiteral("devicesStandIn"));
    EXPECT_EQ(rows().page(withTestID(QStringLiteral("row-Devices"))),
              LibraryPage::of(Kind::devices));
    EXPECT_EQ(withTestID(QStringLiteral("row-Devices")).data().toString(),
              QStringLiteral("iPhone & iPad"));
    auto* plus = sidebar().findChild<QToolButton*>(QStringLiteral("newCollection"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->accessibleName(), QStringLiteral("New Collection"));
}

TEST_F(SidebarTest, WithoutDeviceSyncThereIsNoDevicesRow) {
    EXPECT_FALSE(withTestID(QStringLiteral("row-Devices")).isValid());
    EXPECT_EQ(outline().back(), QStringLiteral("Offline"));
}

// Checks both directions between the list's selection and the model's page, along with the cases
// where one must not drive the other.
TEST_F(SidebarTest, SelectionAndPageFollowEachOther) {
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    QTreeView& list = *sidebar().list();
    QItemSelectionModel& selection = *list.selectionModel();
    EXPECT_TRUE(selection.isSelected(rowOf(LibraryPage::home())));

    // A click on a row chooses its page.
    const QModelIndex finished = rowOf(LibraryPage::of(Kind::finished));
    // The click goes to the viewport because item views take their mouse input there, and
    // visualRect answers in the viewport's coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(finished).center());
    EXPECT_EQ(model->page(), LibraryPage::of(Kind::finished));

    // A click on a header or the placeholder chooses nothing.
    for (const QModelIndex& inert : {rows().headerIndex(SidebarModel::Section::library),
                                     rowOf(LibraryPage::collection(mix)).parent()}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(inert).center());
        EXPECT_EQ(model->page(), LibraryPage::of(Kind::finished));
    }

    // A page set elsewhere moves the highlight; an empty selection leaves
    // the page alone.
    model->setPage(LibraryPage::collection(mix));
    settle(0);
    EXPECT_EQ(selection.selectedIndexes(), QModelIndexList{rowOf(LibraryPage::collection(mix))});
    // An empty selection is not the user's choice of a page. If it were passed on, any moment in
    // which the view lost its selection would also change the page.
    selection.clearSelection();
    settle(0);
    EXPECT_EQ(model->page(), LibraryPage::collection(mix));
    model->setPage(LibraryPage::of(Kind::offline));
    settle(0);
    EXPECT_EQ(selection.selectedIndexes(),
              QModelIndexList{withTestID(QStringLiteral("row-Offline"))});
    // The Offline row's widget lets clicks through to its row.
    model->setPage(LibraryPage::home());
    // The page was already Offline from the step before, so it is put back to Home first;
    // otherwise the click would have nothing to change and the check would pass without it.
    const QModelIndex offline = withTestID(QStringLiteral("row-Offline"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(offline).center());
    EXPECT_EQ(model->page(), LibraryPage::of(Kind::offline));
}

// Drops ids on each row that takes videos, then on rows that do not, and compares all three lists
// after each accepted drop so that a change in the wrong one shows too.
TEST_F(SidebarTest, DroppedIdsGoToUpNextWatchLaterAndCollections) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {QStringLiteral("b")});
    library->addToEnd({QStringLiteral("a"), QStringLiteral("b")});
    // Leaves rrrrrrrrrrr as a search result outside the library, so that dropping it has to add
    // the entry as well as list it.
    searchFor({"rrrrrrrrrrr"});

    struct Case {
        const char* what;
        LibraryPage target;
        QString dropped;
        QStringList upNext, watchLater, mix;
    };
    const LibraryPage upNext = LibraryPage::of(Kind::upNext);
    const LibraryPage later = LibraryPage::of(Kind::watchLater);
    const LibraryPage collection = LibraryPage::collection(mix);
    // The cases run on from one another and each expects the lists as the previous one left them.
    // Up Next starts as a, b, and dropping a gives b, a, with no second a. "c\nb" is not split at
    // the line break, so it counts as one unknown id although c and b both exist.
    const std::vector<Case> cases{
        {"a queued id moves to the end", upNext, "a", {"b", "a"}, {}, {"b"}},
        {"an id already in the collection stays", collection, "b", {"b", "a"}, {}, {"b"}},
        {"a new id goes to the collection's front", collection, "c", {"b", "a"}, {}, {"c", "b"}},
        {"a search result joins the library",
         later,
         "rrrrrrrrrrr",
         {"b", "a"},
         {"rrrrrrrrrrr"},
         {"c", "b"}},
        {"an unknown id is accepted and changes nothing",
         upNext,
         "zzzzzzzzzzz",
         {"b", "a"},
         {"rrrrrrrrrrr"},
         {"c", "b"}},
        {"the whole text is one id", upNext, "c\nb", {"b", "a"}, {"rrrrrrrrrrr"}, {"c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(drop(rowOf(c.target), c.dropped));
        EXPECT_EQ(library->org().upNext, c.upNext);
        EXPECT_EQ(library->watchLater().videos, c.watchLater);
        EXPECT_EQ(library->collection(mix)->videos, c.mix);
    }
    EXPECT_TRUE(library->contains(QStringLiteral("rrrrrrrrrrr")));

    // Rows that take no videos refuse the drop and change nothing.
    const auto before = library->org();
    // The text dropped is c, a video the library has, so a refusal comes from the kind of row and
    // not from the id.
    for (const QModelIndex& refused :
         {rowOf(LibraryPage::home()), rowOf(LibraryPage::of(Kind::all)),
          rowOf(LibraryPage::of(Kind::finished)), withTestID(QStringLiteral("row-Offline")),
          rows().headerIndex(SidebarModel::Section::collections),
          rows().headerIndex(SidebarModel::Section::library)}) {
        SCOPED_TRACE(refused.data().toString().toStdString());
        EXPECT_FALSE(drop(refused, QStringLiteral("c")));
    }
    // With the last collection gone the section shows its placeholder again, which gives the next
    // line a row to drop on.
    library->deleteCollection(mix);
    settle(0);
    EXPECT_FALSE(drop(rows().placeholderIndex(), QStringLiteral("c")));
    EXPECT_EQ(library->org().upNext, before.upNext);
    EXPECT_EQ(library->watchLater().videos, (QStringList{"rrrrrrrrrrr"}));
}

// Moves collections first through the model's own drop call and then through the view, and checks
// the order that the library keeps after each.
TEST_F(SidebarTest, CollectionRowsReorderByOneMovePerDrop) {
    for (const char* name : {"A", "B", "C", "D"})
        makeCollection(QString::fromLatin1(name), {});
    const QModelIndex header = rows().headerIndex(SidebarModel::Section::collections);
    QSignalSpy moves(&rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);

    // A and C dragged below D: one move in the library, offsets counted
    // before the move.
    std::unique_ptr<QMimeData> data(
        rows().mimeData({rows().index(0, 0, header), rows().index(2, 0, header)}));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasText()) << "collection rows are not videos";
    // Row 4 is one past the last of A, B, C, D and is counted before anything moves. Taking out A
    // and C leaves B, D, and the two then land behind them in their old order: B, D, A, C.
    EXPECT_TRUE(rows().dropMimeData(data.get(), Qt::MoveAction, 4, 0, header));
    settle(0);
    EXPECT_EQ(collectionNames(), (QStringList{"B", "D", "A", "C"}));
    // A and C are not neighbours, so the model may need more than one row move to show the
    // library's single change; a reset is still ruled out.
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // Watch Later stays at the front of the stored list. Offsets among the rows therefore do not
    // match offsets in the library's list, and code that maps between them has to allow for it.
    EXPECT_EQ(library->org().collections.front().id, Library::watchLaterID());

    // Dropped through the list onto the top edge of the first row: it goes
    // first.
    std::unique_ptr<QMimeData> last(rows().mimeData({rows().index(3, 0, header)}));
    const QModelIndex first = rows().index(0, 0, header);
    // Counts up from the middle of the row to one pixel inside its top edge: a row 28 high gives
    // -13. There the view takes the drop as above the row and not onto it.
    const int edge = -sidebar().list()->visualRect(first).height() / 2 + 1;
    EXPECT_TRUE(dropData(first, *last, edge));
    EXPECT_EQ(collectionNames(), (QStringList{"C", "B", "D", "A"}));

    // Collection rows go nowhere outside their section, and other rows do
    // not drag.
    std::unique_ptr<QMimeData> again(rows().mimeData({rows().index(0, 0, header)}));
    EXPECT_FALSE(rows().canDropMimeData(again.get(), Qt::MoveAction, 1, 0, QModelIndex()));
    // Row and column of -1 mean a drop onto the parent item itself, here Up Next, which takes
    // videos but no collection rows.
    EXPECT_FALSE(rows().canDropMimeData(again.get(), Qt::MoveAction, -1, -1,
                                        rowOf(LibraryPage::of(Kind::upNext))));
    EXPECT_EQ(rows().mimeData({rowOf(LibraryPage::home())}), nullptr);
    EXPECT_FALSE(rows().flags(rowOf(LibraryPage::home())) & Qt::ItemIsDragEnabled);
}

// Drives the context menu's actions one after another on the same two collections and reads the
// result from the library and from the rows.
TEST_F(SidebarTest, CollectionMenuRenamesKeepsDownloadedAndDeletes) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    const QUuid mix = makeCollection(QStringLiteral("Mix & Match"), {QStringLiteral("a")});
    const QUuid other = makeCollection(QStringLiteral("Other"), {});
    // Fills a new menu on each call, because the tick and the actions are set from the library at
    // the time of filling. fillMenu returns whether the row has a menu.
    auto menuFor = [this](const QUuid& id) {
        auto menu = std::make_unique<QMenu>();
        EXPECT_TRUE(sidebar().fillMenu(*menu, rowOf(LibraryPage::collection(id))));
        return menu;
    };
    auto menu = menuFor(mix);
    EXPECT_EQ(titles(*menu),
              (QStringList{"Rename…", "Keep Everything Downloaded", "-", "Delete Collection…"}));
    QMenu none;
    EXPECT_FALSE(sidebar().fillMenu(none, rowOf(LibraryPage::home())));
    EXPECT_FALSE(sidebar().fillMenu(none, rows().headerIndex(SidebarModel::Section::collections)));

    // Keep Everything Downloaded switches the row's symbol.
    QAction* keep = item(*menu, QStringLiteral("Keep Everything Downloaded"));
    EXPECT_FALSE(keep->isChecked());
    keep->trigger();
    settle(0);
    EXPECT_TRUE(library->collection(mix)->downloadAll);
    EXPECT_EQ(rowOf(LibraryPage::collection(mix)).data(SidebarModel::symbolRole).toString(),
              QStringLiteral("folder.badge.gearshape"));
    // The menu is filled again so that its tick reflects the stored setting. It has to be on here,
    // or the next trigger would switch the setting on instead of off.
    menu = menuFor(mix);
    ASSERT_TRUE(item(*menu, QStringLiteral("Keep Everything Downloaded"))->isChecked());
    item(*menu, QStringLiteral("Keep Everything Downloaded"))->trigger();
    settle(0);
    EXPECT_EQ(rowOf(LibraryPage::collection(mix)).data(SidebarModel::symbolRole).toString(),
              QStringLiteral("folder"));

    // Rename: the prompt starts with the name; a blank name changes nothing.
    const QPersistentModelIndex mixRow = rowOf(LibraryPage::collection(mix));
    // The second round starts from the name the first one left. "  Favourites " is stored without
    // its outer spaces, and three spaces come to nothing, so Favourites stays.
    for (const auto& [typed, expected] : std::vector<std::pair<QString, QString>>{
             {"  Favourites ", "Favourites"}, {"   ", "Favourites"}}) {
        item(*menuFor(mix), QStringLiteral("Rename…"))->trigger();
        // The dialog is already open when trigger() returns, so it does not hold the caller in a
        // loop of its own, and the test can fill it in from here.
        RenameCollectionDialog* dialog = sidebar().renameDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->nameField()->text(), library->collection(mix)->name);
        dialog->nameField()->setText(typed);
        dialog->renameButton()->click();
        settle(0);
        EXPECT_EQ(library->collection(mix)->name, expected);
    }
    // The persistent index outlives the rename only if the row is changed in place; removing it
    // and inserting another would leave the index invalid. The test id follows the name.
    EXPECT_EQ(mixRow.data().toString(), QStringLiteral("Favourites")) << "the same row, renamed";
    EXPECT_EQ(mixRow.data(testIDRole).toString(), QStringLiteral("row-Favourites"));

    // Delete, cancelled and then confirmed, while another page is shown.
    model->setPage(LibraryPage::of(Kind::all));
    item(*menuFor(other), QStringLiteral("Delete Collection…"))->trigger();
    QMessageBox* box = sidebar().deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Delete \u201COther\u201D?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("The videos stay in your library."));
    box->button(QMessageBox::Cancel)->click();
    settle(0);
    EXPECT_TRUE(library->collection(other));
    item(*menuFor(other), QStringLiteral("Delete Collection…"))->trigger();
    // The confirming button is found by its object name, while Cancel is reached as a standard
    // button of the box. Renaming the object breaks the lookup.
    sidebar()
        .deleteConfirmation()
        ->findChild<QPushButton*>(QStringLiteral("deleteCollectionConfirm"))
        ->click();
    settle(0);
    EXPECT_FALSE(library->collection(other));
    EXPECT_EQ(model->page(), LibraryPage::of(Kind::all)) << "another page stays";

    // Deleting the collection shown goes Home first; its videos stay.
    model->setPage(LibraryPage::collection(mix));
    // Notes at each windowChanged whether the collection still exists. The single true expected
    // below means one change of page, made before the deletion, so nothing is asked to show a page
    // whose collection is gone.
    std::vector<bool> existedWhenLeft;
    QObject::connect(model.get(), &PlayerModel::windowChanged,
                     [&] { existedWhenLeft.push_back(library->collection(mix).has_value()); });
    item(*menuFor(mix), QStringLiteral("Delete Collection…"))->trigger();
    sidebar()
        .deleteConfirmation()
        ->findChild<QPushButton*>(QStringLiteral("deleteCollectionConfirm"))
        ->click();
    settle(0);
    EXPECT_EQ(model->page(), LibraryPage::home());
    EXPECT_EQ(existedWhenLeft, std::vector<bool>{true});
    EXPECT_TRUE(library->contains(QStringLiteral("a")));
    EXPECT_TRUE(sidebar().list()->selectionModel()->isSelected(rowOf(LibraryPage::home())));
}

TEST_F(SidebarTest, PlusAsksForANewCollection) {
    QToolButton* plus = sidebar().newCollectionButton();
    ASSERT_NE(plus, nullptr);
    // Counts the model's changes over both clicks. The first asks for a collection with no videos
    // in it; the second finds the same request standing and must not announce it again.
    QSignalSpy changes(model.get(), &PlayerModel::windowChanged);
    plus->click();
    EXPECT_EQ(model->newCollectionFor(), QStringList());
    plus->click();
    EXPECT_EQ(changes.count(), 1) << "an empty list already asked for is left alone";
}

TEST_F(SidebarTest, ChannelMenuChecksAndUnfollows) {
    library->follow(QStringLiteral("https://www.youtube.com/@cats"), QStringLiteral("Cats"));
    const QString cats = library->org().channels->front().id;
    // Uses up the channel's first listing, which counts as seen. The two videos the check brings
    // later are then both new, giving "Cats [2]".
    library->setFeed(cats, {FeedVideo{QStringLiteral("f0"), QStringLiteral("Old"), 60}});
    answerResult(
        "list",
        json::Value{{"entries",
                     json::Value::array({json::Value{{"id", "ccccccccccc"}, {"title", "Kitten"}},
                                         json::Value{{"id", "ddddddddddd"}, {"title", "Cat"}}})}});
    QMenu menu;
    ASSERT_TRUE(sidebar().fillMenu(menu, rowOf(LibraryPage::channel(cats))));
    EXPECT_EQ(titles(menu), (QStringList{"Check for New Videos", "-", "Unfollow"}));
    // Compared again straight after the trigger: an unchanged number of requests shows that the
    // action returns first and asks later from the event loop, hence the wait that follows.
    const std::size_t asked = sent("list").size();
    item(menu, QStringLiteral("Check for New Videos"))->trigger();
    EXPECT_EQ(sent("list").size(), asked) << "the check is posted, not run inside the menu";
    ASSERT_TRUE(waitUntil([&] { return library->channel(cats)->videos.size() == 2; }));
    settle(0);
    EXPECT_EQ(describe(rowOf(LibraryPage::channel(cats))), QStringLiteral("Cats [2]"));

    // Shows the channel's own page before unfollowing it, so that the action also has to leave
    // that page for Home.
    model->setPage(LibraryPage::channel(cats));
    QMenu again;
    sidebar().fillMenu(again, rowOf(LibraryPage::channel(cats)));
    item(again, QStringLiteral("Unfollow"))->trigger();
    settle(0);
    EXPECT_FALSE(library->channel(cats));
    EXPECT_EQ(model->page(), LibraryPage::home());
    EXPECT_FALSE(rows().headerIndex(SidebarModel::Section::channels).isValid());
}

TEST_F(SidebarTest, OfflineRowShowsUsedSpaceAndTheRunningDownload) {
    AnimationClock frames; // the row opens to its group when the test says
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    OfflineItem& offline = *sidebar().offlineItem();
    EXPECT_TRUE(offline.sizeLabel()->isHidden()) << "nothing downloaded: no size";
    EXPECT_FALSE(offline.showsProgress());

    markDownloaded(QStringLiteral("d"), 1'500'000'000);
    settle(0);
    EXPECT_FALSE(offline.sizeLabel()->isHidden());
    EXPECT_EQ(offline.sizeLabel()->text(), QStringLiteral("1.5 GB"));

    // The height with a size shown but no download running, against which the grown row is
    // measured.
    const int before =
        sidebar().list()->visualRect(withTestID(QStringLiteral("row-Offline"))).height();
    for (const char* id : {"a", "b", "c"})
        downloads->request(QString::fromLatin1(id));
    settleDownloads();
    ASSERT_EQ(downloads->active().size(), 1);
    // Only one of the three downloads is active, the others wait. Its record is replaced with one
    // that says 25%, standing for a progress report.
    downloads->setActive(started.front(), Downloads::Active{0.25, {}, nullptr, {}, nullptr});
    settle(0);
    EXPECT_TRUE(offline.showsProgress());
    EXPECT_EQ(offline.progressText(), QStringLiteral("Downloading 1 of 3"));
    // The target takes the new fraction at once, while the shown value needs the clock to move.
    // That is why this is checked before the clock advances.
    EXPECT_DOUBLE_EQ(offline.progressGlide().target(), 0.25) << "the bar runs on to 25%";
    frames.advance(1s);
    settle(0);
    EXPECT_GT(sidebar().list()->visualRect(withTestID(QStringLiteral("row-Offline"))).height(),
              before)
        << "the row grows with its progress";
    // The total covers what is left and not what was first asked for: with one of three done, the
    // next one reads "1 of 2".
    finishJob(started.front());
    EXPECT_EQ(offline.progressText(), QStringLiteral("Downloading 1 of 2"));
}

// The used space follows every change of a download record (one that comes,
// changes size or goes, with its entry or alone, or a whole new set of
// entries) and stays as it is through a saved position.
TEST_F(SidebarTest, OfflineRowSizeFollowsTheDownloadRecords) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    OfflineItem& offline = *sidebar().offlineItem();
    // Changes the size inside an existing record. It reads e.download without a check, so the
    // entry must have been marked downloaded first.
    const auto sized = [this](const char* id, std::int64_t bytes) {
        library->update(QString::fromLatin1(id), true,
                        [bytes](LibraryEntry& e) { e.download->bytes = bytes; });
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* size; // empty: no size shown
    };
    // Each step continues from the last. Growing a to 2.5 GB and adding b at 1 GB gives 3.5 GB;
    // dropping a's record leaves 1 GB, and removing b leaves nothing to show. Sizes are decimal,
    // with 1'500'000'000 bytes shown as 1.5 GB.
    const Step steps[] = {
        {"one downloaded", [&] { markDownloaded(QStringLiteral("a"), 1'500'000'000); }, "1.5 GB"},
        {"its position saved",
         [&] {
             library->update(QStringLiteral("a"), true, [](LibraryEntry& e) { e.position = 90; });
         },
         "1.5 GB"},
        {"its record grows", [&] { sized("a", 2'500'000'000); }, "2.5 GB"},
        {"another downloaded", [&] { markDownloaded(QStringLiteral("b"), 1'000'000'000); },
         "3.5 GB"},
        {"the first record dropped",
         [&] {
             library->update(QStringLiteral("a"), true,
                             [](LibraryEntry& e) { e.download = std::nullopt; });
         },
         "1 GB"},
        {"the other removed with its entry", [&] { library->remove(QStringLiteral("b")); }, ""},
        {"all entries assigned at once with a record",
         [&] {
             Library::Entries entries = library->entries();
             DownloadInfo info;
             info.path = QStringLiteral("/nowhere/c.mp4");
             info.bytes = 700'000'000;
             entries[QStringLiteral("c")].download = info;
             library->setEntries(std::move(entries));
         },
         "700 MB"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle(0);
        // A hidden label counts as empty whatever text it still holds.
        EXPECT_EQ(offline.sizeLabel()->isHidden() ? QString() : offline.sizeLabel()->text(),
                  QString::fromLatin1(step.size));
    }
}

// The Offline row on the virtual animation clock, made on its own in the
// window with the real download manager.
class OfflineItemMotionTest : public BrowseFixture {
protected:
    // Gives a test a new item at rest. The item from an earlier round is deleted first, so that
    // two never answer the same downloads, and the clock then runs a second so that no opening
    // motion is left over.
    OfflineItem& make(bool reduceMotion) {
        reduce = reduceMotion;
        delete item;
        // The item gets a callback and not a fixed value, so it reads the fixture's reduce flag
        // whenever it asks. The window is its parent.
        item = new OfflineItem(downloads.get(), *library, window.get(), [this] { return reduce; });
        item->setGeometry(0, 0, 260, 80);
        item->show();
        window->resize(260, 120);
        window->show();
        settle(0);
        frames.advance(1s);
        return *item;
    }
    // Asks for the videos and lets the manager start the first one.
    void request(const QStringList& ids) {
        // Each video is stored before it is asked for. With several ids the first starts and the
        // rest stay queued.
        for (const QString& id : ids) {
            store(id, id);
            downloads->request(id);
        }
        settleDownloads();
    }
    void setFraction(double fraction) {
        // A failed ASSERT in this helper returns from the helper only, and the test that called it
        // carries on.
        ASSERT_FALSE(downloads->active().isEmpty());
        const QString id = downloads->active().cbegin().key();
        // Copies the running record and changes only its fraction, so the rest of what the manager
        // keeps for this download stays as it was.
        Downloads::Active running = downloads->active().value(id);
        running.fraction = fraction;
        downloads->setActive(id, running);
        settle(0);
    }
    AnimationClock frames;
    OfflineItem* item = nullptr;
    bool reduce = false;
};

// The group comes in from under the title as the row opens to it, and
// goes back up as the row closes, on the shared quick spring; under Reduce
// Motion the row opens on the fade's curve and the group only fades. A
// change while it moves turns it round from where it is.
TEST_F(OfflineItemMotionTest, TheGroupComesInFromUnderTheTitleAndGoesBackUp) {
    // The last argument of springStep is partWay in seconds, so the two must be changed together.
    // Under Reduce Motion the fade is expected to be half done at 90 ms.
    const struct {
        bool reduce;
        std::chrono::milliseconds partWay;
        double expected; // how far in the group is then
    } cases[] = {{false, 48ms, Motion::springStep(0.22, 0.85, 0.048)}, {true, 90ms, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reduce ? "Reduce Motion" : "motion");
        OfflineItem& offline = make(c.reduce);
        const int idle = offline.sizeHint().height();
        // Both rounds share one library and one download manager. The second needs an id of its
        // own, since the first round's video has already been downloaded.
        const QString id = c.reduce ? QStringLiteral("reduced") : QStringLiteral("moving");
        request({id});
        ASSERT_EQ(downloads->active().size(), 1);
        EXPECT_TRUE(offline.showsProgress()) << "the new state is there at once";
        EXPECT_EQ(offline.progressText(), QStringLiteral("Downloading 1 of 1"));
        QWidget& groupView = *offline.progressGroup();
        EXPECT_TRUE(groupView.isVisible());
        InPlacePresence& group = InPlacePresence::of(groupView);
        // The clock has not moved since the request, so the state and its text are new while the
        // group, its share and the row's height are still at their starting values.
        EXPECT_EQ(group.presence(), 0);
        EXPECT_EQ(offline.groupShare(), 0);
        EXPECT_EQ(offline.sizeHint().height(), idle);
        EXPECT_EQ(group.change().offset.y() < 0, !c.reduce)
            << "from the top edge; under Reduce Motion it only fades";
        // The group starts above its place by its own height and 3 pixels more: a group 30 high
        // begins at -33. Under Reduce Motion it does not move.
        EXPECT_EQ(group.change().offset.y(), c.reduce ? 0 : -(3 + groupView.sizeHint().height()));

        frames.advance(c.partWay);
        EXPECT_NEAR(offline.groupShare(), c.expected, 0.04);
        EXPECT_NEAR(group.presence(), offline.groupShare(), 1e-9)
            << "the group and the row's edge move together";
        const int middle = offline.sizeHint().height();
        EXPECT_GT(middle, idle);
        frames.advance(1s);
        const int open = offline.sizeHint().height();
        EXPECT_GT(open, middle);
        EXPECT_EQ(offline.groupShare(), 1);
        EXPECT_EQ(groupView.graphicsEffect(), nullptr) << "at rest it draws plainly";

        finishJob(id);
        ASSERT_TRUE(downloads->active().isEmpty());
        EXPECT_FALSE(offline.showsProgress());
        EXPECT_TRUE(groupView.isVisible()) << "it stays while it goes";
        frames.advance(c.partWay);
        // Kept so that the return can be compared with the exact point reached, and not with a
        // value worked out from the curve.
        const double going = offline.groupShare();
        EXPECT_NEAR(going, 1 - c.expected, 0.04);

        // Another download while it goes: back in from where it is.
        request({id + QStringLiteral("2")});
        ASSERT_EQ(downloads->active().size(), 1);
        // No time passes between the two readings, so any difference would be a jump caused by the
        // new request itself.
        EXPECT_NEAR(offline.groupShare(), going, 1e-9) << "no jump";
        frames.advance(16ms);
        EXPECT_GT(offline.groupShare(), going);
        frames.advance(1s);
        EXPECT_EQ(offline.sizeHint().height(), open);

        finishJob(id + QStringLiteral("2"));
        frames.advance(1s);
        EXPECT_FALSE(groupView.isVisible()) << "gone once it has faded";
        EXPECT_EQ(offline.sizeHint().height(), idle);
    }
}

// n rolls on its own spring of 0.5 s (a cross-fade under Reduce Motion);
// the bar runs linearly over 0.4 s to each new fraction (the fade under
// Reduce Motion), and a report while it runs turns it from where it is.
TEST_F(OfflineItemMotionTest, TheCountRollsAndTheBarRunsOnToEachReport) {
    const struct {
        bool reduce;
        std::chrono::milliseconds partWay;
    } cases[] = {{false, 200ms}, {true, 90ms}};
    // Goes in front of the ids, 1a and 1b and then 2a and 2b, so that the second round does not
    // ask for videos already handled in the first.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reduce ? "Reduce Motion" : "motion");
        OfflineItem& offline = make(c.reduce);
        const QString prefix = QString::number(++round);
        request({prefix + "a", prefix + "b"});
        ASSERT_EQ(downloads->active().size(), 1);
        frames.advance(1s);
        const NumberRoll& roll = offline.countLabel()->numberRoll();
        EXPECT_EQ(roll.shown(), 2);

        request({prefix + "c"});
        EXPECT_EQ(offline.progressText(), QStringLiteral("Downloading 1 of 3"))
            << "the text is new at once";
        // The text is complete at once, but the rolling number still stands at 2 because the clock
        // has not moved.
        EXPECT_EQ(roll.shown(), 2);
        frames.advance(96ms);
        // 96 ms lies close to the 90 ms at which the fade is half done, hence 0.5 with a wider
        // margin. With motion, the number itself is part-way between 2 and 3.
        if (c.reduce)
            EXPECT_NEAR(roll.crossFade(), 0.5, 0.1);
        else
            EXPECT_NEAR(roll.shown(), 2 + Motion::springStep(0.5, 0.85, 0.096), 0.05)
                << "a spring of 0.5 s, not the shared quick one";
        frames.advance(2s);
        EXPECT_EQ(roll.shown(), 3);

        const ProgressGlide& bar = offline.progressGlide();
        setFraction(0.25);
        frames.advance(1s);
        EXPECT_DOUBLE_EQ(bar.shown(), 0.25);
        // The bar counts in thousandths, so 0.25 is 250.
        EXPECT_EQ(offline.progressBar()->value(), 250);
        setFraction(0.75);
        EXPECT_DOUBLE_EQ(bar.shown(), 0.25) << "it starts from where it is";
        // With motion, 200 ms is half of the 0.4 s run, so the bar has covered half the way from
        // 0.25 to 0.75 and stands at 0.5. Under Reduce Motion 90 ms is half the fade and gives the
        // same value.
        frames.advance(c.partWay);
        EXPECT_NEAR(bar.shown(), 0.5, 0.03) << "half-way at half its time";
        EXPECT_NEAR(offline.progressBar()->value(), 500, 30);
        setFraction(0.25);
        const double reached = bar.shown();
        frames.advance(16ms);
        EXPECT_LT(bar.shown(), reached) << "a report while it runs turns it round";
        EXPECT_GT(bar.shown(), 0.25);
        frames.advance(1s);
        EXPECT_DOUBLE_EQ(bar.shown(), 0.25);

        // The waiting videos are cancelled before the running one finishes. Otherwise the manager
        // would start the next, and the list of active downloads would not be empty below.
        for (const char* queued : {"b", "c"})
            downloads->cancel(prefix + QLatin1String(queued));
        finishJob(prefix + "a");
        ASSERT_TRUE(downloads->active().isEmpty());
    }
}

// Holds the whole library screen, sidebar and pages together, made on first use through the
// factory that BrowseViews installs and not by calling its constructor.
class LibraryScreenTest : public BrowseFixture {
protected:
    LibraryScreen& screen() {
        if (!screen_) {
            BrowseViews::install(*browseEnv);
            QWidget* made = browseEnv->libraryScreen(*browseEnv, window.get());
            screen_ = qobject_cast<LibraryScreen*>(made);
            EXPECT_NE(screen_, nullptr);
            // The fixed size matters to the tests that compare the pages' width and left edge with
            // the screen's.
            host(*screen_, {1200, 760});
            settle(0);
        }
        return *screen_;
    }
    QPointer<LibraryScreen> screen_;
};

TEST_F(LibraryScreenTest, SidebarVisibilityAndWidthFollowTheDefaults) {
    AnimationClock frames; // the sidebar's glide ends when the test says
    struct Case {
        std::optional<double> stored;
        int shown;
    };
    // With nothing stored the width is 250. The other two lie outside the 240…420 that a drag
    // keeps to, and are shown all the same: the limits apply to dragging, not to reading the
    // stored value.
    for (const Case& c : std::vector<Case>{{std::nullopt, 250}, {500, 500}, {100, 100}}) {
        SCOPED_TRACE(c.shown);
        if (c.stored)
            defaults->set(QStringLiteral("librarySidebarWidth"), *c.stored);
        settle(0);
        EXPECT_EQ(screen().sidebarArea()->width(), c.shown) << "a stored width is shown as stored";
    }
    EXPECT_TRUE(screen().sidebar()->isVisible());
    EXPECT_TRUE(screen().divider()->isVisible());
    EXPECT_TRUE(screen().findChild<LibraryPageView*>());

    defaults->set(QStringLiteral("showSidebar"), false);
    settle(0);
    EXPECT_FALSE(screen().sidebar()->isVisible());
    EXPECT_FALSE(screen().divider()->isVisible());
    // The sidebar and divider are hidden at once, but the pages reach the full width only when the
    // glide has run out, so the clock must move before the width is read.
    frames.advance(1s);
    EXPECT_EQ(screen().pages()->width(), screen().width()) << "the page fills the window";
    defaults->set(QStringLiteral("showSidebar"), true);
    settle(0);
    EXPECT_TRUE(screen().sidebar()->isVisible());

    // A drag starts from the stored width and stays within 240…420.
    SidebarDivider& divider = *screen().divider();
    const QPoint middle(divider.width() / 2, 100);
    // The stored width is 100 from the last case. Dragging 60 to the right makes 160, below the
    // lower limit, so 240 is both stored and shown.
    QTest::mousePress(&divider, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&divider, middle + QPoint(60, 0));
    QTest::mouseRelease(&divider, Qt::LeftButton, {}, middle + QPoint(60, 0));
    settle(0);
    EXPECT_EQ(defaults->get<double>(QStringLiteral("librarySidebarWidth"), 0), 240);
    EXPECT_EQ(screen().sidebarArea()->width(), 240);
}

// Hiding the sidebar: it is hidden at once, and the page's leading edge
// moves over its fading picture on a spring of 0.2 s; showing it again
// part-way turns the edge round from where it is. Under Reduce Motion the
// page takes its width at once and the sidebar only fades.
TEST_F(LibraryScreenTest, TheSidebarToggleGlidesThePageOnAShortSpring) {
    AnimationClock frames;
    LibraryScreen& shown = screen();
    // Lets any opening motion run out, so that the full width and the picture below are taken at
    // rest.
    frames.advance(1s);
    QWidget& slot = *shown.sidebarSlot();
    const int full = slot.width();
    // The slot holds the sidebar and its divider, so its full width is the default 250 plus the
    // divider's own.
    ASSERT_EQ(full, 250 + shown.divider()->width());
    const auto toggle = [this](bool on) {
        defaults->set(QStringLiteral("showSidebar"), on);
        settle(0);
    };

    const QImage rest = shown.grab().toImage();
    toggle(false);
    EXPECT_FALSE(shown.sidebar()->isVisible()) << "hidden when the glide starts";
    // No time has passed since the toggle: the sidebar widget is hidden, but its slot is still at
    // full width and its picture at full strength, so nothing on screen has moved yet.
    EXPECT_EQ(slot.width(), full);
    EXPECT_EQ(shown.sidebarOpacity(), 1);
    frames.advance(48ms);
    const double expected = 1 - Motion::springStep(0.2, 0.85, 0.048);
    EXPECT_NEAR(shown.sidebarShare(), expected, 0.04) << "a spring of 0.2 s";
    EXPECT_NEAR(shown.sidebarOpacity(), expected, 0.04) << "it fades as it goes";
    const int middle = slot.width();
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, full);
    EXPECT_EQ(shown.pages()->x(), middle) << "the page's edge follows";
    // Its picture, faded, is what shows where the sidebar was.
    const QRect left(0, 0, middle, shown.height());
    const QImage partWay = shown.grab(left).toImage();
    EXPECT_NE(partWay, rest.copy(left)) << "faded";
    // A plain field in the window's colour, as the area would look with no picture. The grab has
    // to differ both from this and from the sidebar at rest, which leaves a picture that is partly
    // faded.
    QImage bare(partWay.size(), partWay.format());
    bare.fill(shown.pages()->palette().color(QPalette::Window));
    EXPECT_NE(partWay, bare) << "drawn";

    toggle(true);
    EXPECT_TRUE(shown.sidebar()->isVisible());
    EXPECT_EQ(slot.width(), middle) << "no jump when it turns round";
    frames.advance(16ms);
    EXPECT_GT(slot.width(), middle);
    frames.advance(1s);
    EXPECT_EQ(slot.width(), full);
    EXPECT_EQ(shown.sidebarOpacity(), 1);
    EXPECT_EQ(shown.pages()->x(), full);

    // Hidden again after a glide that ran to its end: its picture fades
    // out as the first time.
    toggle(false);
    frames.advance(48ms);
    // The rectangle and the bare image were made for the earlier part-way width, so the comparison
    // below means something only if this glide stands at the same width.
    ASSERT_EQ(slot.width(), middle);
    EXPECT_NE(shown.grab(left).toImage(), bare) << "its picture is drawn";
    frames.advance(1s);
    toggle(true);
    frames.advance(1s);

    // Replaced on a screen that is already running, so the setting has to be read at each toggle
    // and not kept from when the screen was made.
    browseEnv->reduceMotion = [] { return true; };
    toggle(false);
    EXPECT_EQ(slot.width(), 0) << "the page takes the whole width at once";
    EXPECT_EQ(shown.pages()->width(), shown.width());
    const auto overlays = [&shown] {
        // Looks at the screen's direct children only, so a transition running inside the pages or
        // the sidebar is not counted.
        return shown.findChildren<PresenceTransition*>(QString(), Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(overlays().size(), 1) << "the sidebar's picture fades out over it";
    PresenceTransition* going = overlays().front();
    // A scale of 1 means the picture keeps its size while it goes, so its opacity is all that
    // changes.
    EXPECT_EQ(going->change().scale, 1);
    frames.advance(90ms);
    EXPECT_NEAR(going->presence(), 0.5, 0.06);
    frames.advance(1s);
    EXPECT_TRUE(overlays().isEmpty());
    toggle(true);
    // The width returns in one step while the opacity starts from 0, so the page moves aside at
    // once and the sidebar fades into the space.
    EXPECT_EQ(slot.width(), full) << "back at its width at once";
    EXPECT_EQ(shown.sidebarOpacity(), 0);
    frames.advance(90ms);
    EXPECT_NEAR(shown.sidebarOpacity(), 0.5, 0.06) << "and fades in";
    frames.advance(1s);
    EXPECT_EQ(shown.sidebarOpacity(), 1);
}

TEST_F(LibraryScreenTest, APageChangeRisesIntoPlaceOrFadesUnderReduceMotion) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        browseEnv->reduceMotion = [reduce] {
            return reduce;
        };
        LibraryPageView& pages = *screen().pages();
        // The first round goes to All Videos and the second to Finished, so each sets a page that
        // is not already shown and a transition has to run.
        model->setPage(reduce ? LibraryPage::of(Kind::finished) : LibraryPage::of(Kind::all));
        settle(0);
        auto* played = pages.findChild<SnapshotTransition*>();
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(played->kind(),
                  reduce ? Motion::Transition::fade : Motion::Transition::riseFromBelow);
        // This test has no virtual clock, so it waits in real time for the transition to end and
        // remove itself.
        settle(400);
        EXPECT_EQ(pages.findChild<SnapshotTransition*>(), nullptr) << "gone when done";
    }
}

} // namespace

namespace {

// The rows' own widgets follow a change of the application palette as the
// rows the delegate draws do: their text turns light on a dark palette.
TEST_F(SidebarTest, RowWidgetsFollowTheApplicationPalette) {
    // Makes the sidebar under the old palette first, so the test covers widgets that already exist
    // when the palette changes.
    sidebar();
    auto* title = sidebar().findChild<QLabel*>(QStringLiteral("offlineTitle"));
    ASSERT_NE(title, nullptr);
    // The application palette is shared by the whole test program and is put back at the end.
    // Between the two only EXPECT is used: an ASSERT would return early and leave the dark palette
    // to later tests.
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
    dark.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf7));
    QApplication::setPalette(dark);
    settle(0);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0xf2, 0xf2, 0xf7));
    const QImage drawn = title->grab().toImage();
    // Text edges are blended with the background, so the lightest pixel stands for the text
    // colour. The background has a lightness of 30 and the text (242 + 247) / 2 = 244, which puts
    // the limit of 200 well between them.
    int lightest = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            lightest = std::max(lightest, drawn.pixelColor(x, y).lightness());
    EXPECT_GT(lightest, 200) << "the title is drawn in the light text colour";
    QApplication::setPalette(original);
}

} // namespace
