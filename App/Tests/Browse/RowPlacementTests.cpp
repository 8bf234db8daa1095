// A change of single entries (a saved playback position above all) reaches
// the video list pages as the rows it changes: the row is drawn again where
// it is, or it moves, comes or goes by the list's filter and order, without
// the page reading its whole list again. Many changes at once, or a whole
// new set of entries, are read as a list once.
#include "Browse/CardGrid.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoTable.h"
#include "BrowseFixture.h"
#include "LabelText.h"
#include "Player/WindowState.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Kind = LibraryPage::Kind;

// One page shown in the host window, with what its rows did since the last
// look: "*id" a row drawn again (all its columns), "+id@row" one that came
// in, "-id" one that went, "~id@row" one that moved (to its row after the
// move), and how often the page read its whole list.
class WatchedPage {
public:
    WatchedPage(const ViewEnvironment& env, const Library& library, const LibraryPage& page,
                QWidget& window, QRect place) {
        VideoListSource source = *VideoListSource::of(page, library);
        source.entries = [this, read = source.entries] {
            ++reads;
            return read();
        };
        view = std::make_unique<VideoListPage>(env, std::move(source), &window);
        view->setGeometry(place);
        view->show();
        VideoListModel& m = view->model();
        tester = std::make_unique<QAbstractItemModelTester>(
            &m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const auto idAt = [&m](int row) { return m.entries()[static_cast<std::size_t>(row)].id; };
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this, idAt, &m](const QModelIndex& top, const QModelIndex& bottom) {
                             // Download and player marks touch one column; an entry all.
                             if (top.column() != 0 || bottom.column() != m.columnCount() - 1)
                                 return;
                             for (int row = top.row(); row <= bottom.row(); ++row)
                                 seen.append(QLatin1Char('*') + idAt(row));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                         [this, idAt](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 seen.append(QStringLiteral("+%1@%2").arg(idAt(row)).arg(row));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [this, idAt](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 seen.append(QLatin1Char('-') + idAt(row));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                         [this, idAt](const QModelIndex&, int first, int, const QModelIndex&,
                                      int before) {
                             const int to = before > first ? before - 1 : before;
                             seen.append(QStringLiteral("~%1@%2").arg(idAt(to)).arg(to));
                         });
        QObject::connect(&m, &QAbstractItemModel::modelReset,
                         [this] { seen.append(QStringLiteral("reset")); });
        reads = 0;
    }

    QStringList take() { return std::exchange(seen, {}); }

    std::unique_ptr<VideoListPage> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList seen;
    int reads = 0;
};

QStringList idsOf(const std::vector<LibraryEntry>& entries) {
    QStringList ids;
    for (const LibraryEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

class RowPlacementTest : public BrowseFixture {
protected:
    // The position save of the player: position, now as last watched, and
    // finished when under a minute is left.
    void savePosition(const QString& id, double position) {
        clock.advance(std::chrono::seconds(5));
        library->update(id, true, [position, now = clock.now()](LibraryEntry& e) {
            e.position = position;
            e.lastWatched = now;
            e.finished = e.meta.duration > 0 && e.meta.duration - position < 60;
        });
    }

    std::unique_ptr<WatchedPage> watch(const LibraryPage& page, QRect place = {0, 0, 1100, 700}) {
        window->resize(1100, 700);
        window->show();
        auto watched = std::make_unique<WatchedPage>(*browseEnv, *library, page, *window, place);
        settle(0);
        watched->take();
        return watched;
    }

    // The rows of the page, as the library's own list orders them.
    std::vector<LibraryEntry> listOf(Kind kind) const {
        switch (kind) {
        case Kind::continueWatching:
            return library->continueWatching();
        case Kind::finished:
            return library->finished();
        default:
            return library->all();
        }
    }
};

// A saved position is a change of one row on every page that shows the
// video: that row alone is drawn again, the list is not read, and what the
// row shows follows (the table's Progress cell, the card's entry).
TEST_F(RowPlacementTest, APositionSaveRedrawsItsRowAlone) {
    // a is the oldest; c finished; b watched last of the unfinished.
    store(QStringLiteral("a"), QStringLiteral("A"), 600, 100);
    store(QStringLiteral("b"), QStringLiteral("B"), 600, 120);
    store(QStringLiteral("c"), QStringLiteral("C"), 600, 580, true);
    store(QStringLiteral("d"), QStringLiteral("D"), 600, 0);
    store(QStringLiteral("e"), QStringLiteral("E"), 600, 30);
    library->update(QStringLiteral("b"), true,
                    [now = clock.now()](LibraryEntry& e) { e.lastWatched = now; });
    library->addToCollection({QStringLiteral("a"), QStringLiteral("b")}, Library::watchLaterID());
    const QUuid trip = makeCollection(QStringLiteral("Trip"), {QStringLiteral("c")});
    struct Case {
        const char* name;
        LibraryPage page;
        const char* layout;
        const char* saved;
        double position;
        const char* progress; // the table's Progress cell after the save
    };
    const Case cases[] = {
        {"All Videos as a grid", LibraryPage::of(Kind::all), "grid", "b", 300, nullptr},
        {"the newest of Continue Watching", LibraryPage::of(Kind::continueWatching), "list", "b",
         360, "60%"},
        {"All Videos as a table", LibraryPage::of(Kind::all), "list", "a", 300, "50%"},
        {"Finished, still finished", LibraryPage::of(Kind::finished), "grid", "c", 590, nullptr},
        {"Watch Later", LibraryPage::of(Kind::watchLater), "list", "a", 450, "75%"},
        {"a collection", LibraryPage::collection(trip), "grid", "c", 595, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set(QStringLiteral("libraryLayout"), QString::fromLatin1(c.layout));
        auto page = watch(c.page);
        VideoListModel& rows = page->view->model();
        const QStringList before = rows.ids();
        const QString id = QString::fromLatin1(c.saved);
        ASSERT_TRUE(before.contains(id));
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);

        savePosition(id, c.position);
        settle(0);

        EXPECT_EQ(page->take(), QStringList{QLatin1Char('*') + id});
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.front().at(0).toModelIndex().row(), rows.row(id));
        EXPECT_EQ(changes.front().at(1).toModelIndex().row(), rows.row(id));
        EXPECT_EQ(page->reads, 0) << "the list is not read again";
        EXPECT_EQ(rows.ids(), before);
        EXPECT_EQ(rows.entries()[static_cast<std::size_t>(rows.row(id))].position, c.position);
        if (page->view->showsTable()) {
            ASSERT_NE(page->view->table(), nullptr);
            EXPECT_EQ(rows.data(rows.index(rows.row(id), VideoListModel::progress)).toString(),
                      QString::fromLatin1(c.progress));
        } else {
            ASSERT_NE(page->view->grid(), nullptr);
            VideoCard* card = page->view->grid()->card(id);
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->entry().position, c.position);
        }
    }
}

// Continue Watching, Finished and All Videos side by side while one video
// is watched, finished, watched again, and others come and go: each page
// moves, adds or drops only the rows the change concerns, at the place the
// list's order gives, and ends every step in the library's own order.
TEST_F(RowPlacementTest, EntriesComeGoAndMoveByTheListsOrder) {
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), 600, 60);
    store(QStringLiteral("f"), QStringLiteral("F"), 600, 590, true);
    // Stored whole without an added date: All Videos sorts it by last watched.
    LibraryEntry old = store(QStringLiteral("old"), QStringLiteral("Old"), 600, 60);
    old.added = std::nullopt;
    old.lastWatched = Date::fromReferenceSeconds(600000000);
    library->upsert(old);

    const Kind kinds[] = {Kind::continueWatching, Kind::finished, Kind::all};
    std::vector<std::unique_ptr<WatchedPage>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(watch(LibraryPage::of(kinds[i]), QRect(i * 366, 0, 366, 700)));
    ASSERT_EQ(pages[0]->view->model().ids(), (QStringList{"d", "c", "b", "a", "old"}));
    ASSERT_EQ(pages[2]->view->model().ids(), (QStringList{"f", "d", "c", "b", "a", "old"}));

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList continueWatching, finished, all; // what each page's rows did
        bool readsAList = false;
    };
    const Step steps[] = {
        {"an older one is watched: it goes to the top of Continue Watching",
         [&] { savePosition(QStringLiteral("b"), 200); },
         {"~b@0", "*b"},
         {},
         {"*b"}},
        {"saved again: drawn again where it is", [&] { savePosition(QStringLiteral("b"), 205); },
         {"*b"},
         {},
         {"*b"}},
        {"under a minute left: it leaves Continue Watching and tops Finished",
         [&] { savePosition(QStringLiteral("b"), 550); },
         {"-b"},
         {"+b@0"},
         {"*b"}},
        {"back from the end: it is in progress again",
         [&] { savePosition(QStringLiteral("b"), 100); },
         {"+b@0"},
         {"-b"},
         {"*b"}},
        {"a video added and not started shows in All Videos only",
         [&] {
             clock.advance(std::chrono::seconds(5));
             VideoMeta meta;
             meta.id = QStringLiteral("x");
             meta.title = QStringLiteral("X");
             meta.duration = 600;
             library->add(meta);
         },
         {},
         {},
         {"+x@0"}},
        {"its playback starts: it joins Continue Watching",
         [&] {
             library->update(QStringLiteral("x"), true,
                             [](LibraryEntry& e) { e.unstarted = std::nullopt; });
         },
         {"+x@0"},
         {},
         {"*x"}},
        {"the oldest without an added date is watched: All Videos lists it first",
         [&] { savePosition(QStringLiteral("old"), 300); },
         {"~old@0", "*old"},
         {},
         {"~old@0", "*old"}},
        {"a finished one is removed", [&] { library->remove(QStringLiteral("f")); },
         {},
         {"-f"},
         {"-f"}},
        {"a whole set of entries assigned at once is read as a list",
         [&] {
             Library::Entries entries = library->entries();
             clock.advance(std::chrono::seconds(5));
             LibraryEntry& a = entries[QStringLiteral("a")];
             a.position = 590;
             a.finished = true;
             a.lastWatched = clock.now();
             library->setEntries(std::move(entries));
         },
         {"-a"},
         {"+a@0"},
         {"*a"},
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle(0);
        const QStringList* expected[] = {&step.continueWatching, &step.finished, &step.all};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(static_cast<int>(kinds[i]));
            WatchedPage& page = *pages[static_cast<std::size_t>(i)];
            EXPECT_EQ(page.take(), *expected[i]);
            EXPECT_EQ(page.view->model().ids(), idsOf(listOf(kinds[i])));
            EXPECT_EQ(page.reads, step.readsAList ? 1 : 0);
            EXPECT_TRUE(page.view->model().entries() == listOf(kinds[i]));
            page.reads = 0;
        }
    }
}

// The header counts (videos, length, downloaded) follow the rows as single
// entries change, as a fresh page counts them.
TEST_F(RowPlacementTest, HeaderCountsFollowSingleChanges) {
    store(QStringLiteral("a"), QStringLiteral("A"), 600, 100);
    store(QStringLiteral("b"), QStringLiteral("B"), 1800, 100);
    auto page = watch(LibraryPage::of(Kind::continueWatching));
    const auto subtitle = [&page] {
        return labelText(*page->view, QStringLiteral("pageSubtitle")).value();
    };
    EXPECT_EQ(subtitle(), QStringLiteral("2 videos \u00B7 40m"));
    markDownloaded(QStringLiteral("a"));
    settle(0);
    EXPECT_EQ(subtitle(), QStringLiteral("2 videos \u00B7 40m \u00B7 1 downloaded"));
    savePosition(QStringLiteral("b"), 1790);
    settle(0);
    EXPECT_EQ(subtitle(), QStringLiteral("1 video \u00B7 10m \u00B7 1 downloaded"));
    library->update(QStringLiteral("a"), true, [](LibraryEntry& e) { e.meta.duration = 900; });
    settle(0);
    EXPECT_EQ(subtitle(), QStringLiteral("1 video \u00B7 15m \u00B7 1 downloaded"));
    savePosition(QStringLiteral("a"), 890);
    settle(0);
    EXPECT_EQ(subtitle(), QStringLiteral("0 videos"));
    EXPECT_EQ(page->reads, 0);
}

// Every row keeps its right number as rows move, come and go near the top
// (a few rows shift) and from far down (most of them shift).
TEST_F(RowPlacementTest, RowNumbersStayRightWhateverTheSpan) {
    for (int i = 0; i < 40; ++i)
        store(QStringLiteral("v%1").arg(i), QStringLiteral("Video %1").arg(i), 600, 60);
    auto page = watch(LibraryPage::of(Kind::continueWatching));
    VideoListModel& rows = page->view->model();
    const auto idAt = [&rows](int row) { return rows.entries()[static_cast<std::size_t>(row)].id; };
    const auto numberedRight = [&rows] {
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.row(rows.entries()[static_cast<std::size_t>(row)].id) != row)
                return false;
        return rows.rowIndex().size() == rows.rowCount();
    };
    struct Step {
        const char* name;
        int row;         // the row whose video is saved, as the rows stand
        double position; // 590 finishes it; less brings it to the top
    };
    const Step steps[] = {
        {"a move up by a few rows", 2, 100},
        {"a move up from far down", 33, 100},
        {"one near the top finishes", 1, 590},
        {"one far down finishes", 34, 590},
        {"the last one finishes", 36, 590},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString id = idAt(step.row);
        savePosition(id, step.position);
        settle(0);
        EXPECT_EQ(rows.ids(), idsOf(library->continueWatching()));
        EXPECT_TRUE(numberedRight());
        EXPECT_EQ(rows.row(id), step.position < 590 ? 0 : -1);
        EXPECT_EQ(page->reads, 0);
    }
    // Out and back in without a new time: next to the bottom again (a row
    // shifts); saved now: at the top (all of them shift).
    const QString nearEnd = idAt(rows.rowCount() - 2);
    const QString middle = idAt(rows.rowCount() / 2);
    const auto finish = [this](const QString& id, bool finished) {
        library->update(id, true, [finished](LibraryEntry& e) { e.finished = finished; });
    };
    finish(nearEnd, true);
    finish(middle, true);
    settle(0);
    EXPECT_TRUE(numberedRight());
    finish(nearEnd, false);
    savePosition(middle, 100);
    settle(0);
    EXPECT_EQ(rows.row(nearEnd), rows.rowCount() - 2);
    EXPECT_EQ(rows.row(middle), 0);
    EXPECT_EQ(rows.ids(), idsOf(library->continueWatching()));
    EXPECT_TRUE(numberedRight());
    EXPECT_EQ(page->reads, 0);
}

// More entries changed in one pass than are worth placing one by one: the
// page reads its list once, and ends in the list's order.
TEST_F(RowPlacementTest, ManyChangesInOnePassAreOneRead) {
    for (int i = 0; i < 150; ++i)
        store(QStringLiteral("v%1").arg(i), QStringLiteral("Video %1").arg(i), 600, 60);
    auto page = watch(LibraryPage::of(Kind::continueWatching));
    for (int i = 0; i < 150; i += 2)
        savePosition(QStringLiteral("v%1").arg(i), i % 4 == 0 ? 590 : 300);
    settle(0);
    EXPECT_EQ(page->reads, 1);
    EXPECT_EQ(page->view->model().ids(), idsOf(library->continueWatching()));
    EXPECT_EQ(page->view->model().rowCount(), 150 - 38);
}

} // namespace
