// What the later stations decide for themselves: which table is the list
// layout's, which field takes the new collection's name, how the sheet's
// fields are typed into, which collection groups the playlist, which video
// Return must play, which card the card menu is opened on, where the name
// prompt is and the playlist id of a link.
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "UITest/AddVideosStations.h"
#include "UITest/CardsAndDropsStations.h"
#include "UITest/NowPlayingStations.h"
#include "UITest/StationSteps.h"
#include "UITestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace orvane::UITest::testing {
namespace {

// Tries the decisions of the stations one at a time, calling each helper directly on hand-built
// widgets or collections instead of running a tour of the application. The fixture supplies a
// library on a temporary folder, and store() fills it with entries whose watch times rise in the
// order they are stored. Where visibility or focus matters, a test builds its widgets first, shows
// the window with showWindow and only then asks the helper. The last two tests turn plain values
// into text, so they do without the fixture.
class StationTest : public UITestCase {
protected:
    StationTest() : library(folder.path(), clock) {}
    // Each stored video counts as watched a minute after the one before.
    void store(const QString& id, bool started = false) {
        LibraryEntry entry;
        entry.id = id;
        entry.meta.id = id;
        entry.meta.title = QStringLiteral("Video ") + id;
        // The counter goes up before it is used: the first video gets now plus 60 s, the second
        // now plus 120 s. The step is far larger than the time that passes between two calls, so
        // the video stored last is the most recently watched.
        entry.lastWatched = clock.now().addingSeconds(60.0 * ++stored);
        if (!started)
            entry.unstarted = true;
        library.upsert(entry);
    }
    // The order of these members matters: the constructor hands folder and clock to library, so
    // both must be initialised before it. On destruction the library goes first, while its folder
    // still exists.
    QTemporaryDir folder;
    Clock& clock = Clock::system();
    Library library;
    int stored = 0;
};

// A view does not take ownership of its model, so the caller's vector keeps the models alive.
// Callers declare that vector before the root widget, so that the views are destroyed before their
// models.
QTableView* table(QWidget* parent, int rows, int columns,
                  std::vector<std::unique_ptr<QStandardItemModel>>& models) {
    models.push_back(std::make_unique<QStandardItemModel>(rows, columns));
    auto* view = new QTableView(parent);
    view->setModel(models.back().get());
    return view;
}

TEST_F(StationTest, VideoTableIsTheFirstShownWideTableThatHasRows) {
    std::vector<std::unique_ptr<QStandardItemModel>> models;
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(table(&root, 3, 4, models)); // four columns: a narrower table
    layout->addWidget(table(&root, 0, 6, models)); // no rows yet
    QTableView* hidden = table(&root, 2, 6, models);
    // An explicit hide outlasts the showing of the parent, so showWindow leaves this table hidden.
    // It has rows and six columns, so only its visibility can rule it out.
    hidden->hide(); // another page's, kept by the stack
    // Five columns are enough to count as wide, where the first table's four are not. The table
    // after it fits too and is the answer once this one is hidden.
    QTableView* wide = table(&root, 2, 5, models);
    layout->addWidget(wide);
    QTableView* last = table(&root, 2, 6, models);
    layout->addWidget(last);
    showWindow(root);
    EXPECT_EQ(videoTable(&root), wide);
    EXPECT_EQ(videoTable(nullptr), nullptr);
    wide->hide();
    EXPECT_EQ(videoTable(&root), last);
}

TEST_F(StationTest, SelectingRowsTakesWholeRowsTheModelHas) {
    std::vector<std::unique_ptr<QStandardItemModel>> models;
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    QTableView* one = table(&root, 1, 6, models);
    QTableView* three = table(&root, 3, 6, models);
    layout->addWidget(one);
    layout->addWidget(three);
    showWindow(root);

    // A table of one row: the second row asked for is left out.
    waitForTask(selectRows(one, {0, 1}));
    // selectedRows() lists only rows selected in every column, and the six indexes below are one
    // row times six columns.
    EXPECT_EQ(one->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(one->selectionModel()->selectedIndexes().size(), 6) << "the whole row";
    EXPECT_EQ(one->currentIndex().row(), 0);
    EXPECT_TRUE(one->hasFocus());

    // The selection is replaced, not extended; the first row asked for is current.
    three->selectRow(2);
    waitForTask(selectRows(three, {1, 0}));
    QList<int> rows;
    for (const QModelIndex& index : three->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no row order, so the rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{0, 1}));
    EXPECT_EQ(three->currentIndex().row(), 1);

    waitForTask(selectRows(nullptr, {0})); // nothing to select, no harm
}

TEST_F(StationTest, CollectionFieldIsTheEditableOneOfferingToCreate) {
    QWidget sheet;
    auto* readOnly = new QLineEdit(&sheet);
    readOnly->setPlaceholderText(QStringLiteral("Add or create…"));
    readOnly->setReadOnly(true);
    auto* other = new QLineEdit(&sheet);
    other->setPlaceholderText(QStringLiteral("Name"));
    auto* capital = new QLineEdit(&sheet);
    capital->setPlaceholderText(QStringLiteral("Create…")); // the match is case-sensitive
    auto* field = new QLineEdit(&sheet);
    field->setPlaceholderText(QStringLiteral("Add or create…"));
    // The sheet is not shown in this test, so the field is found without being on screen. The
    // three decoys were created before it and are passed over for being read-only, for another
    // placeholder and for the capital letter.
    EXPECT_EQ(creatingField(&sheet), field);
    field->setEnabled(false);
    EXPECT_EQ(creatingField(&sheet), nullptr);
}

TEST_F(StationTest, TypingReplacesTheTextAsAUserEditWould) {
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    auto* field = new QLineEdit(QStringLiteral("old name"), &sheet);
    auto* links = new QPlainTextEdit(QStringLiteral("old link"), &sheet);
    layout->addWidget(field);
    layout->addWidget(links);
    EXPECT_EQ(textView(&sheet), links);
    showWindow(sheet);

    // The sheet's field listens to edits only, never to programmatic text.
    QSignalSpy edited(field, &QLineEdit::textEdited);
    replaceText(field, QStringLiteral("UI test"));
    EXPECT_EQ(field->text(), QStringLiteral("UI test"));
    // Exactly one edit: the old text is replaced in one step, not cleared first or typed letter by
    // letter.
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(field->hasFocus());

    QSignalSpy changed(links, &QPlainTextEdit::textChanged);
    replaceText(links, QStringLiteral("https://example.com/playlist?list=PL1"));
    EXPECT_EQ(links->toPlainText(), QStringLiteral("https://example.com/playlist?list=PL1"));
    // One replacement may be reported as more than one change of the document, so only a lower
    // bound is checked.
    EXPECT_GE(changed.count(), 1);
}

TEST_F(StationTest, GroupedCollectionIsTheFirstNewOneNotNamedLikeTheTarget) {
    const QUuid before = library.createCollection(QStringLiteral("Before"));
    // Watch Later is there without being created here, so its id belongs among those known before.
    const QSet<QUuid> snapshot{before, Library::watchLaterID()};
    EXPECT_FALSE(groupedCollection(library, snapshot, QStringLiteral("UI test")));
    const QUuid target = library.createCollection(QStringLiteral("UI test"));
    const QUuid grouped = library.createCollection(QStringLiteral("Fixture playlist"));
    library.createCollection(QStringLiteral("Later"));
    EXPECT_EQ(collectionNamed(library, QStringLiteral("UI test"))->id, target);
    EXPECT_FALSE(collectionNamed(library, QStringLiteral("ui test 3")));
    EXPECT_EQ(collectionNamed(library, QStringLiteral("Watch Later"))->id, Library::watchLaterID());
    // Three collections are new by now: the target is ruled out by its name, and of the other two
    // the one created first is taken.
    const auto found = groupedCollection(library, snapshot, QStringLiteral("UI test"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, grouped);
}

// The rule the cases spell out: the collection's first video that was also added wins; failing
// that, the first added video; with nothing added, the collection's first. For added a, b and a
// collection z, a, the z is skipped and a is expected.
TEST_F(StationTest, ExpectedVideoFollowsTheCollectionsCurrentFirst) {
    const auto holding = [](QStringList videos) {
        VideoCollection collection;
        collection.name = QStringLiteral("UI test");
        collection.videos = std::move(videos);
        return std::optional<VideoCollection>(collection);
    };
    const struct {
        const char* name;
        QStringList added;
        std::optional<VideoCollection> collection;
        std::optional<QString> expected;
    } cases[] = {
        {"same order", {"a", "b"}, holding({"a", "b"}), QStringLiteral("a")},
        {"reordered since", {"a", "b"}, holding({"b", "a"}), QStringLiteral("b")},
        {"first not added", {"a", "b"}, holding({"z", "a"}), QStringLiteral("a")},
        {"collection gone", {"a", "b"}, std::nullopt, QStringLiteral("a")},
        {"collection empty", {"a"}, holding({}), QStringLiteral("a")},
        {"nothing added", {}, holding({"z"}), QStringLiteral("z")},
        {"nothing at all", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expectedVideo(c.added, c.collection), c.expected) << c.name;
}

// From most to least recently watched the order is unstarted, hidden, shown, fixture. Leaving out
// fixture, the first is skipped as not started and the second because its page is hidden, which
// gives shown.
TEST_F(StationTest, CardEntryIsAnotherStartedVideoWhoseCardIsOnScreen) {
    // Continue Watching, most recently watched first.
    for (const char* id : {"fixture", "shown", "hidden"})
        store(QString::fromLatin1(id), true);
    store(QStringLiteral("unstarted"));
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    auto* layout = new QVBoxLayout(&window);
    // The cards of a page the stack keeps hidden are not on screen.
    auto* hiddenPage = new QWidget(&window);
    hiddenPage->hide();
    const auto card = [&](const char* id, QWidget* parent) {
        auto* made = new QWidget(parent);
        made->setObjectName(QStringLiteral("card-") + QString::fromLatin1(id));
        // The widget is empty, so without a minimum size the layout could leave it no height.
        made->setMinimumSize(120, 80);
        if (parent == &window)
            layout->addWidget(made);
    };
    card("hidden", hiddenPage);
    card("unstarted", &window);
    card("shown", &window);
    card("fixture", &window);
    showWindow(window);

    EXPECT_EQ(cardEntry(library, QStringLiteral("fixture")), QStringLiteral("shown"));
    EXPECT_EQ(cardEntry(library, QStringLiteral("shown")), QStringLiteral("fixture"));
    hiddenPage->show();
    EXPECT_EQ(cardEntry(library, QStringLiteral("fixture")), QStringLiteral("hidden"));
    // Deleting the page deletes its card and takes the page off the window's children, so the
    // window does not delete it again.
    delete hiddenPage;
    EXPECT_EQ(cardEntry(library, QStringLiteral("fixture")), QStringLiteral("shown"));
}

TEST_F(StationTest, PromptIsTheMainWindowsSheetElseAWindowWithAField) {
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(400, 300);
    showWindow(main);
    EXPECT_EQ(promptWindow(&main), nullptr);

    QWidget panel;
    panel.resize(200, 100);
    auto* name = new QLineEdit(&panel);
    name->setReadOnly(true);
    // The panel has no parent and is a window of its own, which is the fallback when the main
    // window has no sheet.
    showWindow(panel);
    EXPECT_EQ(promptWindow(&main), nullptr) << "no editable field";
    name->setReadOnly(false);
    EXPECT_EQ(promptWindow(&main), &panel);

    // Declared after main, the sheet is destroyed first and leaves its parent's children before
    // main deletes those.
    QDialog sheet(&main);
    sheet.setWindowModality(Qt::WindowModal);
    new QLineEdit(&sheet);
    sheet.open();
    ASSERT_TRUE(waitUntil([&] { return sheet.isVisible(); }));
    // The panel still shows an editable field here, so this proves that the sheet comes first.
    // Once closed, the sheet remains a child of main but no longer counts.
    EXPECT_EQ(promptWindow(&main), &sheet);
    sheet.close();
    panel.hide();
    EXPECT_EQ(promptWindow(&main), nullptr);
}

TEST(PageDescription, NamesTheCaseAndItsPayload) {
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(pageDescription(LibraryPage::home()), QStringLiteral("home"));
    EXPECT_EQ(pageDescription(LibraryPage::of(LibraryPage::Kind::continueWatching)),
              QStringLiteral("continueWatching"));
    // The id was parsed from lower case and is expected in upper case without braces, unlike what
    // QUuid::toString() gives by default.
    EXPECT_EQ(pageDescription(LibraryPage::collection(id)),
              QStringLiteral("collection(E621E1F8-C36C-495A-93FC-0C247A3E6E5F)"));
    EXPECT_EQ(pageDescription(LibraryPage::channel(QStringLiteral("UCkit"))),
              QStringLiteral("channel(\"UCkit\")"));
}

// The value is percent-decoded, so PL%2Bkit becomes PL+kit, and it ends at the next parameter. The
// loopback row shows that the host does not matter.
TEST(PlaylistID, IsTheListQueryValue) {
    const struct {
        const char* link;
        const char* id;
    } cases[] = {
        {"https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf",
         "PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf"},
        {"http://127.0.0.1:8080/playlist?list=PL%2Bkit&x=1", "PL+kit"},
        {"https://www.youtube.com/watch?v=abc", ""},
        {"not a link", ""},
    };
    // A null and an empty QString compare equal, so either one passes for a link without a list.
    for (const auto& c : cases)
        EXPECT_EQ(playlistID(QString::fromLatin1(c.link)), QString::fromLatin1(c.id)) << c.link;
}

} // namespace
} // namespace orvane::UITest::testing
