// The video list page and its selection bar: the header, Play All and
// Download All, the empty states, the collection options, the layouts and
// what empties the selection; cards stay the same objects across changes.
#include "Browse/BrowseViews.h"
#include "Browse/CardGrid.h"
#include "Browse/LibraryPageView.h"
#include "Browse/PageSelection.h"
#include "Browse/RenameCollectionDialog.h"
#include "Browse/SelectionBar.h"
#include "Browse/Thumbnail.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoTable.h"
#include "BrowseFixture.h"
#include "LabelText.h"
#include "Player/WindowState.h"
#include "Shell/Symbols.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Builds a VideoListPage over the fixture's library in a window of fixed size and drives it
// through its named widgets and menus, checking both what it displays and what it changes in the
// library, the model and the settings. A typical test stores videos, calls show(), acts, and calls
// settle() so that pending updates reach the widgets before they are read. The page made last is
// held in view, and find, text, visible and click look only inside it. Each show() deletes the
// page before it, so references from an earlier call must not be used afterwards. The last test
// goes through the library screen instead, to check how one page replaces another.
class PageTest : public BrowseFixture {
protected:
    // The page must be of a kind for which VideoListSource::of gives a source, since the source is
    // moved into the new page.
    VideoListPage& show(const LibraryPage& page) {
        auto source = VideoListSource::of(page, *library);
        EXPECT_TRUE(source);
        // The old page goes before the new one is made, so two pages never react to the same
        // library at once. On the first call the pointer is null and the delete does nothing.
        delete view.data();
        view = new VideoListPage(*browseEnv, std::move(*source), window.get());
        window->resize(1100, 700);
        // A fixed size gives the grid a known viewport, on which the bound on the number of cards
        // depends.
        view->setGeometry(0, 0, 1100, 700);
        window->show();
        view->show();
        settle();
        return *view;
    }
    // Null when no child has the name, and also when the one that has it is not a T.
    template <class T = QWidget> T* find(const QString& name) const {
        return view->findChild<T*>(name);
    }
    QString text(const QString& name) const { return labelText(*view, name).value(); }
    // False for a hidden widget and for one that does not exist, so a false result does not tell
    // the two apart.
    bool visible(const QString& name) const {
        auto* widget = find(name);
        return widget && widget->isVisible();
    }
    // Qt ignores click() on a disabled button, so without these checks a test would carry on as if
    // the press had worked.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        settle(0);
    }
    // Emitting aboutToShow by hand lets the menu bring its entries up to date, as opening it
    // would, but without a popup on screen. Separators come back as "-".
    QStringList menuTitles(QMenu* menu) {
        emit menu->aboutToShow();
        return titles(*menu);
    }
    QPointer<VideoListPage> view;
};

TEST_F(PageTest, HeaderCountsAndPlayAll) {
    store(QStringLiteral("a"), QStringLiteral("A"), 3600, 0, true);
    store(QStringLiteral("b"), QStringLiteral("B"), 5100);
    store(QStringLiteral("c"), QStringLiteral("C"), 2400, 100, true);
    markDownloaded(QStringLiteral("b"));
    VideoListPage& page = show(LibraryPage::of(LibraryPage::Kind::all));
    EXPECT_EQ(text(QStringLiteral("pageTitle")), QStringLiteral("All Videos"));
    // The durations add up to 3600 + 5100 + 2400 = 11100 seconds, which is 3h 5m; finished videos
    // count in full.
    EXPECT_EQ(text(QStringLiteral("pageSubtitle")),
              QStringLiteral("3 videos \u00B7 3h 5m \u00B7 1 downloaded"));
    EXPECT_TRUE(visible(QStringLiteral("playAll")));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("downloadAll"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("collectionOptions")));
    EXPECT_EQ(page.playAllIDs(), QStringList{QStringLiteral("b")}) << "finished ones left out";

    // With b finished too, nothing unfinished is left, so Play All falls back to the whole page,
    // the video stored last coming first.
    library->update(QStringLiteral("b"), true, [](LibraryEntry& e) { e.finished = true; });
    settle(0);
    EXPECT_EQ(page.playAllIDs(), (QStringList{"c", "b", "a"})) << "all finished: all of them";

    // Play All on C, B, A with Up Next [A, X]: B and A go first, C opens.
    store(QStringLiteral("x"), QStringLiteral("X"));
    library->addToEnd({QStringLiteral("a"), QStringLiteral("x")});
    show(LibraryPage::of(LibraryPage::Kind::finished));
    click(QStringLiteral("playAll"));
    // The a that was already waiting is not doubled: it moves up behind b, and x keeps its place
    // after them.
    EXPECT_EQ(library->org().upNext, (QStringList{"b", "a", "x"}));
    // Opening completes some time after the click, so the id is waited for instead of compared at
    // once.
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("c"); }));
}

TEST_F(PageTest, DownloadAllRequestsWhatIsNotDownloadedAndDisablesWhenAllAre) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    store(QStringLiteral("c"), QStringLiteral("C"));
    store(QStringLiteral("d"), QStringLiteral("D"));
    markDownloaded(QStringLiteral("a"));
    show(LibraryPage::of(LibraryPage::Kind::all));
    click(QStringLiteral("downloadAll"));
    // The downloaded a is left out, and the rest follow the page from the video stored last to the
    // first.
    EXPECT_EQ(library->org().requested, (QStringList{"d", "c", "b"})) << "page order";
    for (const char* id : {"b", "c", "d"})
        markDownloaded(QString::fromLatin1(id));
    settle(0);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("downloadAll"))->isEnabled());
    EXPECT_TRUE(
        text(QStringLiteral("pageSubtitle")).endsWith(QStringLiteral(" \u00B7 4 downloaded")));
}

TEST_F(PageTest, DownloadAllIsOneLibraryChangeAndOneRefresh) {
    QStringList ids;
    for (int i = 0; i < 50; ++i) {
        // Prepending builds the list in page order, v49 down to v0, so it can be compared with the
        // requests as it is.
        ids.prepend(QStringLiteral("v%1").arg(i));
        store(ids.front(), ids.front());
    }
    show(LibraryPage::of(LibraryPage::Kind::all));
    // This local hides the fixture's model of the same name for the rest of the test.
    auto* model = view->findChild<VideoListModel*>();
    ASSERT_NE(model, nullptr);
    // The spies are attached after show(), so neither storing the fifty videos nor the page's
    // first fill is counted.
    QSignalSpy orgChanges(library.get(), &Library::orgChanged);
    QSignalSpy refreshes(model, &VideoListModel::refreshed);
    int organizeCalls = 0;
    library->setOnOrganize([&organizeCalls] { ++organizeCalls; });
    click(QStringLiteral("downloadAll"));
    settle(0);
    EXPECT_EQ(library->org().requested, ids) << "page order";
    // Fifty separate requests would show up here as fifty changes; exactly one means that the
    // whole batch went in together.
    EXPECT_EQ(orgChanges.size(), 1);
    EXPECT_EQ(organizeCalls, 1);
    EXPECT_EQ(refreshes.size(), 1);

    // Many signals in one pass are one refresh of the rows.
    refreshes.clear();
    // There must be no settle inside the loop: the ten updates have to be pending together to end
    // up as one refresh.
    for (const QString& id : ids.mid(0, 10))
        library->update(id, true, [](LibraryEntry& e) { e.position += 10; });
    settle(0);
    EXPECT_EQ(refreshes.size(), 1);
}

TEST_F(PageTest, EmptyStatesPerPage) {
    const QUuid mix = library->createCollection(QStringLiteral("Mix"));
    struct Case {
        LibraryPage page;
        QString title, symbol;
        bool options;
    };
    // Nothing is stored in this test, so even the page of all videos has its empty state, and Mix
    // exists without any videos.
    const std::vector<Case> cases = {
        {LibraryPage::of(LibraryPage::Kind::all), "Your library is empty", "film.stack", false},
        {LibraryPage::of(LibraryPage::Kind::continueWatching), "Nothing in progress", "film.stack",
         false},
        {LibraryPage::of(LibraryPage::Kind::finished), "Nothing finished yet", "film.stack", false},
        {LibraryPage::of(LibraryPage::Kind::watchLater), "Nothing saved for later", "folder", true},
        {LibraryPage::collection(mix), "This collection is empty", "folder", true},
    };
    for (const Case& c : cases) {
        show(c.page);
        EXPECT_TRUE(visible(QStringLiteral("emptyState"))) << c.title.toStdString();
        EXPECT_EQ(text(QStringLiteral("emptyTitle")), c.title);
        EXPECT_EQ(find(QStringLiteral("emptySymbol"))->property(symbolProperty).toString(),
                  c.symbol);
        // Play All and Download All have nothing to act on here and are hidden, while the layout
        // switch stays. The options depend on the kind of page and not on its having videos.
        EXPECT_FALSE(visible(QStringLiteral("playAll")));
        EXPECT_FALSE(visible(QStringLiteral("downloadAll")));
        EXPECT_TRUE(visible(QStringLiteral("layout")));
        EXPECT_EQ(visible(QStringLiteral("collectionOptions")), c.options) << c.title.toStdString();
    }
    // The loop ended on the Mix page, so Watch Later is built again to read its message.
    show(LibraryPage::of(LibraryPage::Kind::watchLater));
    EXPECT_EQ(
        text(QStringLiteral("emptyMessage")),
        QStringLiteral("Press Ctrl+D while watching, or right-click a video, to save it here."));
}

TEST_F(PageTest, CollectionOptionsRenameKeepDownloadedAndDelete) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {QStringLiteral("a")});
    VideoListPage& page = show(LibraryPage::collection(mix));
    // The same page and menu serve until the next show(), through both renames and the deletion.
    QMenu* options = page.collectionOptions();
    EXPECT_EQ(
        menuTitles(options),
        (QStringList{QStringLiteral("Rename\u2026"), QStringLiteral("Keep Everything Downloaded"),
                     QStringLiteral("-"), QStringLiteral("Delete Collection")}));
    item(*options, QStringLiteral("Keep Everything Downloaded"))->trigger();
    EXPECT_TRUE(library->collection(mix)->downloadAll);

    // A selection is needed first, to see that a rename without effect keeps it and a real one
    // empties it.
    page.selection().set({QStringLiteral("a")});
    // Renaming to blanks changes nothing and keeps the selection.
    page.showRename();
    auto* dialog = page.findChild<RenameCollectionDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Mix"));
    dialog->nameField()->setText(QStringLiteral("   "));
    dialog->renameButton()->click();
    settle(0);
    EXPECT_EQ(library->collection(mix)->name, QStringLiteral("Mix"));
    EXPECT_FALSE(page.selection().isEmpty());
    page.showRename();
    // The first dialog may still be among the page's children, so the last one in the list is
    // taken, which is the one just made.
    dialog = page.findChildren<RenameCollectionDialog*>().back();
    // The blanks and the newline at the ends are trimmed off, while the ampersand inside the name
    // stays as typed.
    dialog->nameField()->setText(QStringLiteral("  Best & Worst \n"));
    dialog->renameButton()->click();
    settle(0);
    EXPECT_EQ(text(QStringLiteral("pageTitle")), QStringLiteral("Best & Worst"));
    EXPECT_TRUE(page.selection().isEmpty()) << "a new title empties the selection";

    // show() does not touch the model's page, so it is set here; otherwise the return to the home
    // page after the deletion would prove nothing.
    model->setPage(LibraryPage::collection(mix));
    // Called only for its aboutToShow, which readies the entries before one is triggered; the
    // titles are not needed.
    menuTitles(options);
    item(*options, QStringLiteral("Delete Collection"))->trigger();
    EXPECT_EQ(model->page(), LibraryPage::home());
    EXPECT_FALSE(library->collection(mix));
    // Deleting a collection removes the grouping only, and its videos stay in the library.
    EXPECT_TRUE(library->contains(QStringLiteral("a")));

    // Watch Later can be neither renamed nor deleted, which leaves a single entry and no
    // separator.
    show(LibraryPage::of(LibraryPage::Kind::watchLater));
    EXPECT_EQ(menuTitles(view->collectionOptions()),
              QStringList{QStringLiteral("Keep Everything Downloaded")});
}

TEST_F(PageTest, LayoutSwitchKeepsTheSelectionAndOddValuesShowTheGrid) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    // Set before show(), so that the page is built with a value that names no layout and has to
    // fall back to the grid.
    defaults->set(QStringLiteral("libraryLayout"), QStringLiteral("mosaic"));
    VideoListPage& page = show(LibraryPage::of(LibraryPage::Kind::all));
    ASSERT_NE(page.grid(), nullptr);
    // The Ctrl key adds each card to the selection, so the list must come up with two rows
    // selected.
    page.grid()->card(QStringLiteral("a"))->click(Qt::ControlModifier);
    page.grid()->card(QStringLiteral("c"))->click(Qt::ControlModifier);
    click(QStringLiteral("layout-list"));
    EXPECT_EQ(defaults->get<QString>(QStringLiteral("libraryLayout"), {}), QStringLiteral("list"));
    ASSERT_NE(page.table(), nullptr);
    EXPECT_EQ(page.table()->selectionModel()->selectedRows().size(), 2);
    // Now the other way round: selecting one row replaces a and c with b, and the grid must show
    // that when it returns.
    page.table()->selectRow(page.model().row(QStringLiteral("b")));
    click(QStringLiteral("layout-grid"));
    EXPECT_EQ(page.selection().ids(), QSet<QString>{QStringLiteral("b")});
    EXPECT_TRUE(page.grid()->card(QStringLiteral("b"))->isSelected());
}

// Pixels drawn in (about) the palette's text colour: the button's symbol,
// as neither the button's face nor its frame comes that close to it.
int inkPixels(QWidget& widget, const QColor& ink) {
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. The dark palette's text is at about 244, so pixels
            // from about 204 up count, while its button colour, at about 59, is far outside.
            if (std::abs(pixel.lightness() - ink.lightness()) <= 40)
                ++count;
        }
    return count;
}

TEST_F(PageTest, LayoutSwitchShowsBothSymbolsCheckedOrNotInLightAndDark) {
    store(QStringLiteral("a"), QStringLiteral("a"));
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    // This constructor works out the other colours from the one given; the lines below then
    // replace only the text, button and base colours.
    QPalette dark(QColor(0x1e, 0x1e, 0x1e));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xf2, 0xf2, 0xf7));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    dark.setColor(QPalette::Base, QColor(0x28, 0x28, 0x2a));
    show(LibraryPage::of(LibraryPage::Kind::all));
    // The page is built once, before the loop, so its buttons must redraw their symbols when the
    // palette changes under them.
    for (const QPalette& palette : {original, dark}) {
        QApplication::setPalette(palette);
        settle();
        for (const char* name : {"layout-grid", "layout-list"}) {
            auto* button = find<QToolButton>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_FALSE(button->icon().isNull()) << name;
            // The bound only tells a drawn symbol from a blank button. With one layout active, the
            // two buttons cover the checked and the unchecked look in each palette.
            EXPECT_GT(inkPixels(*button, palette.color(QPalette::WindowText)), 12)
                << name << (button->isChecked() ? " checked" : " unchecked") << " in "
                << palette.color(QPalette::Window).name().toStdString();
        }
    }
    QApplication::setPalette(original);
}

TEST_F(PageTest, SelectionBarCountsActsAndClearsOnlyWhereItShould) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    markDownloaded(QStringLiteral("a"));
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    VideoListPage& page = show(LibraryPage::of(LibraryPage::Kind::all));
    EXPECT_FALSE(visible(QStringLiteral("selectionBar")));
    page.selection().set({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    settle(0);
    EXPECT_TRUE(visible(QStringLiteral("selectionBar")));
    EXPECT_EQ(text(QStringLiteral("selectionCount")), QStringLiteral("3 selected"));
    // The selection is a set without an order, so the bar has to take the order from the page.
    EXPECT_EQ(page.selectionBar().ids(), (QStringList{"c", "b", "a"})) << "page order";
    EXPECT_EQ(menuTitles(find<QMenu>(QStringLiteral("sel-collectionsMenu"))),
              (QStringList{"Watch Later", "Mix", "-", "New Collection\u2026"}));

    // The request covers the whole selection, including a, which is already downloaded; having
    // some videos left to download is enough to enable the button.
    click(QStringLiteral("sel-download"));
    EXPECT_EQ(library->org().requested, (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(page.selection().isEmpty());

    // Remove from Library asks and keeps the selection.
    page.selection().set({QStringLiteral("b")});
    click(QStringLiteral("sel-remove"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sel-remove"))->text(),
              QStringLiteral("Remove from Library\u2026"));
    // So far the model only holds the question and the library is unchanged, so the selection must
    // survive in case the answer is no.
    EXPECT_EQ(model->confirmRemove(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(page.selection().isEmpty());
    // Confirmed elsewhere: the id stays in the set, the bar counts what is on the page.
    library->remove(QStringList{QStringLiteral("b")});
    settle(0);
    EXPECT_TRUE(visible(QStringLiteral("selectionBar")));
    EXPECT_EQ(text(QStringLiteral("selectionCount")), QStringLiteral("0 selected"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("sel-download"))->isEnabled())
        << "nothing to download";

    page.selection().set({QStringLiteral("a")});
    settle(0);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("sel-download"))->isEnabled())
        << "all downloaded";
    click(QStringLiteral("sel-upnext"));
    EXPECT_EQ(library->org().upNext, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(page.selection().isEmpty());

    page.selection().set({QStringLiteral("c")});
    // The menu gets its aboutToShow before an entry is looked up by title.
    emit find<QMenu>(QStringLiteral("sel-collectionsMenu"))->aboutToShow();
    item(*find<QMenu>(QStringLiteral("sel-collectionsMenu")),
         QStringLiteral("New Collection\u2026"))
        ->trigger();
    // The model keeps the ids for the collection still to be named, so the page can let go of its
    // selection before that collection exists.
    EXPECT_EQ(model->newCollectionFor(), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(page.selection().isEmpty()) << "emptied at once";

    page.selection().set({QStringLiteral("c")});
    settle(0);
    click(QStringLiteral("sel-clear"));
    EXPECT_TRUE(page.selection().isEmpty());

    // A click on the grid's empty space clears it too.
    page.selection().set({QStringLiteral("c")});
    QWidget* content = find(QStringLiteral("cardGridContent"));
    // The point, five pixels in from the bottom right corner, has to miss every card, or the click
    // would land on a card instead of the empty space.
    QTest::mouseClick(content, Qt::LeftButton, {},
                      QPoint(content->width() - 5, content->height() - 5));
    EXPECT_TRUE(page.selection().isEmpty());

    // On a collection page the bar lists the other collections and removes from it.
    library->addToCollection({QStringLiteral("a"), QStringLiteral("c")}, Library::watchLaterID());
    // This deletes the page used so far, so the rest of the test works with later and no longer
    // with page.
    VideoListPage& later = show(LibraryPage::of(LibraryPage::Kind::watchLater));
    later.selection().set({QStringLiteral("a")});
    settle(0);
    EXPECT_EQ(menuTitles(find<QMenu>(QStringLiteral("sel-collectionsMenu"))),
              (QStringList{"Mix", "-", "New Collection\u2026"}));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sel-remove"))->text(),
              QStringLiteral("Remove from Watch Later"));
    // Here the removal takes effect without a question: a leaves Watch Later but stays in the
    // library, and the selection is emptied.
    click(QStringLiteral("sel-remove"));
    EXPECT_EQ(library->watchLater().videos, QStringList{QStringLiteral("c")});
    EXPECT_TRUE(library->contains(QStringLiteral("a")));
    EXPECT_TRUE(later.selection().isEmpty());
    (void)mix;
}

TEST_F(PageTest, CardsStayTheSameObjectsAcrossTicksAndEntryChanges) {
    for (const char* id : {"a", "b", "c"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    VideoListPage& page = show(LibraryPage::of(LibraryPage::Kind::all));
    // A QPointer turns null when its card is deleted, so a card made anew for the same id cannot
    // pass for the old one.
    QPointer<VideoCard> a = page.grid()->card(QStringLiteral("a"));
    QPointer<VideoCard> b = page.grid()->card(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    a->click(Qt::ControlModifier);

    downloads->request(QStringLiteral("a"));
    settleDownloads();
    // The progress is set by hand to 0.3, which the badge shows as 30%.
    downloads->setActive(QStringLiteral("a"), Downloads::Active{0.3, {}, nullptr, {}, nullptr});
    settle(0);
    EXPECT_EQ(a->thumbnail().marks().badge.percentText(), QStringLiteral("30%"));
    library->update(QStringLiteral("b"), true,
                    [](LibraryEntry& e) { e.meta.title = QStringLiteral("B2"); });
    // The new video goes to the front of the page, so the cards for a and b change places in the
    // grid and must be moved, not rebuilt.
    store(QStringLiteral("d"), QStringLiteral("D"));
    settle(0);
    EXPECT_EQ(page.grid()->card(QStringLiteral("a")), a.data());
    EXPECT_EQ(page.grid()->card(QStringLiteral("b")), b.data());
    // The card kept its identity and still took in the changed entry.
    EXPECT_EQ(b->entry().meta.title, QStringLiteral("B2"));
    EXPECT_TRUE(a->isSelected()) << "entry changes keep the selection";
    EXPECT_NE(page.grid()->card(QStringLiteral("d")), nullptr);
}

TEST_F(PageTest, GridMakesCardsOnlyNearTheViewport) {
    for (int i = 0; i < 400; ++i)
        store(QStringLiteral("v%1").arg(i), QStringLiteral("Video %1").arg(i));
    VideoListPage& page = show(LibraryPage::of(LibraryPage::Kind::all));
    EXPECT_GT(page.grid()->cardCount(), 0);
    // A loose upper bound and not an exact count: it only has to show that 400 videos do not mean
    // 400 cards.
    EXPECT_LT(page.grid()->cardCount(), 120);
    const CardGrid::Columns columns = CardGrid::columnsFor(1100);
    EXPECT_GE(columns.width, CardGrid::minColumn);
    EXPECT_LE(columns.width, CardGrid::maxColumn);
    // In a narrow grid one column always remains, so the count does not drop to zero.
    EXPECT_EQ(CardGrid::columnsFor(300).count, 1);
}

TEST_F(PageTest, RouterShowsTheModelsListPageAndRemakesItOnPageChanges) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    // This has to come first, as the screen below is made through the environment's libraryScreen.
    BrowseViews::install(*browseEnv);
    // The screen is made without a parent, so the test owns it and deletes it at the end.
    std::unique_ptr<QWidget> screen(browseEnv->libraryScreen(*browseEnv, nullptr));
    auto* host = screen->findChild<LibraryPageView*>();
    ASSERT_NE(host, nullptr);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));
    settle(0);
    EXPECT_EQ(labelText(*host->page(), QStringLiteral("pageTitle")), QStringLiteral("All Videos"));
    QPointer<QWidget> first = host->page();
    model->setPage(LibraryPage::of(LibraryPage::Kind::finished));
    settle(0);
    // Deferred deletions can stay queued while events are processed outside a running event loop.
    // Sending them explicitly makes the QPointer's null a reliable sign that the old page is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "a page change makes the page anew";
    EXPECT_EQ(labelText(*host->page(), QStringLiteral("pageTitle")), QStringLiteral("Finished"));

    // Deleting the shown collection leaves its page from inside its own menu.
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {QStringLiteral("a")});
    model->setPage(LibraryPage::collection(mix));
    settle(0);
    // The cast gives null unless the host shows a list page, so the collection's page must have
    // arrived by now, which the settle above sees to.
    QMenu* options = qobject_cast<VideoListPage*>(host->page())->collectionOptions();
    emit options->aboutToShow();
    // The action belongs to the page it sends away, so that page has to live until trigger() has
    // returned.
    item(*options, QStringLiteral("Delete Collection"))->trigger();
    settle(0);
    EXPECT_FALSE(library->collection(mix));
    // The home page is not a VideoListPage, so it is recognised by its object name.
    EXPECT_EQ(host->page()->objectName(), QStringLiteral("homePage"));
}

} // namespace
