// The content view: which page shows, the banners' rules, the sheets and
// prompts that follow the model's fields, the New Collection and remove
// prompts, dropped links, Settings on request, and the sidebar divider.
#include "ContentFixture.h"
#include "Shell/ContentView.h"
#include "Shell/ErrorBanner.h"
#include "Shell/FullScreenObserver.h"
#include "Shell/NewCollectionPrompt.h"
#include "Shell/ShortcutsView.h"
#include "Shell/SidebarDivider.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Finds the view's parts by object name and changes the window state. view is null until
// makeView() runs, so call that before the other helpers that read it.
class ContentViewTest : public ContentFixture {
protected:
    // Whatever a test sets on env or the model before this call is the state the view starts from;
    // later changes have to reach it as updates.
    ContentView& makeView() {
        view = new ContentView(*env);
        host(*view);
        return *view;
    }
    QWidget* shownPage() const {
        return view->findChild<QStackedWidget*>(QStringLiteral("pages"))->currentWidget();
    }
    // isVisible() is true only if the ancestors are visible too, so this tells whether the banner
    // is really on screen.
    bool errorBannerShown() const {
        return view->findChild<ErrorBanner*>(QStringLiteral("errorBanner"))->isVisible();
    }
    // Looks through all matches because a closed dialog can still be a child of the view. Returns
    // the first visible one, or null if none is open.
    template <class T = QDialog> T* openDialog(const QString& name) const {
        for (auto* dialog : view->findChildren<T*>(name))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    void setFullScreen(bool on) {
        if (on)
            window->showFullScreen();
        else
            window->showNormal();
        settle();
    }

    ContentView* view = nullptr; // owned by the window
};

TEST_F(ContentViewTest, PageFollowsModeLoadedVideoAndFullScreen) {
    makeView();
    struct Case {
        AppMode mode;
        bool video;
        bool fullScreen;
        ContentView::Page page;
    };
    // The rows run in order on one view, and those without a video must come first because the
    // loop loads one but does not unload it. Full screen outranks library mode: the third row
    // gives the empty page without a video, the sixth the player page with one.
    const Case cases[] = {
        {AppMode::library, false, false, ContentView::Page::library},
        {AppMode::player, false, false, ContentView::Page::empty},
        {AppMode::library, false, true, ContentView::Page::empty},
        {AppMode::library, true, false, ContentView::Page::library},
        {AppMode::player, true, false, ContentView::Page::player},
        {AppMode::library, true, true, ContentView::Page::player},
        {AppMode::player, true, true, ContentView::Page::player},
    };
    QWidget* const libraryPage = view->pageWidget(ContentView::Page::library);
    // The player page waits for the first video shown: a start on the
    // library does without it.
    EXPECT_EQ(view->pageWidget(ContentView::Page::player), nullptr);
    QWidget* playerPage = nullptr;
    for (const auto& c : cases) {
        // Loads at the fourth row only; after that meta() has a value and the same video serves
        // the remaining rows.
        if (c.video && !model->meta())
            loadVideo(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("A video"));
        // Set after the load, so the row's mode holds whatever opening the video did to it.
        model->setMode(c.mode);
        setFullScreen(c.fullScreen);
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " video " << c.video
                                          << " full screen " << c.fullScreen);
        EXPECT_EQ(view->isFullScreen(), c.fullScreen);
        EXPECT_EQ(view->page(), c.page);
        EXPECT_EQ(shownPage(), view->pageWidget(c.page));
        // Remembers the player page from the first row where it exists. Until then both sides of
        // the next check are null; afterwards it proves that the same widget is kept.
        if (!playerPage)
            playerPage = view->pageWidget(ContentView::Page::player);
        EXPECT_EQ(view->pageWidget(ContentView::Page::player), playerPage);
    }
    // The pages are switched, never made again.
    EXPECT_EQ(view->pageWidget(ContentView::Page::library), libraryPage);
    ASSERT_NE(playerPage, nullptr);
    // A second player screen left hidden in the view would escape the pointer checks above, so the
    // count is checked too.
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("playerScreen")).size(), 1);
    EXPECT_EQ(libraryPage->objectName(), QStringLiteral("libraryScreen"));
}

TEST_F(ContentViewTest, LeavingFullScreenGoesBackToTheLibrary) {
    makeView();
    model->setMode(AppMode::library);
    // Full screen without a video shows the empty page even in library mode. The mode itself stays
    // as it was, which is what leads back to the library below.
    setFullScreen(true);
    EXPECT_EQ(view->page(), ContentView::Page::empty);
    setFullScreen(false);
    EXPECT_EQ(view->page(), ContentView::Page::library);
}

TEST_F(ContentViewTest, ErrorBannerRules) {
    makeView();
    // The tags must appear as typed: an error message may contain markup characters, and the label
    // must not interpret them.
    model->setError(QStringLiteral("Something <b>broke</b>"));
    model->setMode(AppMode::library);
    settle();
    EXPECT_TRUE(errorBannerShown()) << "library mode shows the banner";
    auto* text = view->findChild<QLabel*>(QStringLiteral("errorText"));
    EXPECT_EQ(text->text(), QStringLiteral("Something <b>broke</b>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    // The error is still set here; only the place that shows it changes, from the banner to the
    // empty page's own label.
    model->setMode(AppMode::player);
    settle();
    EXPECT_FALSE(errorBannerShown()) << "the empty state shows the text instead";
    auto* emptyError = view->findChild<QLabel*>(QStringLiteral("emptyStateError"));
    EXPECT_TRUE(emptyError->isVisible());

    loadVideo(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("A video"));
    // Set again after the load, so the check doesn't depend on whether opening a video clears the
    // earlier message.
    model->setError(QStringLiteral("Playback failed"));
    settle();
    EXPECT_TRUE(errorBannerShown()) << "player mode with a video shows the banner";
    model->setMode(AppMode::library);
    settle();
    EXPECT_TRUE(errorBannerShown());

    setFullScreen(true);
    EXPECT_FALSE(errorBannerShown()) << "no banner in full screen";
    setFullScreen(false);
    EXPECT_TRUE(errorBannerShown());

    // The click has to clear the model's field, not just hide the banner, or the next update could
    // bring the message back.
    QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("dismissError")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->error().has_value());
    EXPECT_FALSE(errorBannerShown());
}

TEST_F(ContentViewTest, UpdateBannerOnlyWhenUpdatesAreOnAndNotInFullScreen) {
    // Set before the view is made, so that it is there when the view is built.
    env->updatesEnabled = true;
    makeView();
    auto* banner = view->findChild<QWidget*>(QStringLiteral("updateBanner"));
    ASSERT_NE(banner, nullptr);
    // isHidden() looks at the banner's own state and not at its ancestors, unlike isVisible().
    EXPECT_FALSE(banner->isHidden());
    setFullScreen(true);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(ContentViewTest, WindowTitleIsTheLoadedVideosTitle) {
    makeView();
    // With no video loaded, the title falls back to the application's name.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvane"));
    loadVideo(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("Long talk"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Long talk"));
}

TEST_F(ContentViewTest, SheetsFollowTheirFieldsAndAnyDismissalResetsThem) {
    makeView();
    model->setShowShortcuts(true);
    settle();
    auto* sheet = openDialog<ShortcutsView>(QStringLiteral("shortcutsSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->showShortcuts()) << "Return pressed Done";
    EXPECT_EQ(openDialog<ShortcutsView>(QStringLiteral("shortcutsSheet")), nullptr);

    model->setShowShortcuts(true);
    settle();
    QTest::keyClick(openDialog<ShortcutsView>(QStringLiteral("shortcutsSheet")), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->showShortcuts()) << "Escape is a dismissal too";

    model->setShowShortcuts(true);
    settle();
    // The other direction: here the model's field changes first and the open sheet has to follow.
    model->setShowShortcuts(false);
    settle();
    EXPECT_EQ(openDialog<ShortcutsView>(QStringLiteral("shortcutsSheet")), nullptr)
        << "the field closes the sheet";

    // The text is set before the sheet is asked for, so it must be in the field when the sheet
    // opens.
    model->setAddText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    model->setShowAdd(true);
    settle();
    auto* add = openDialog(QStringLiteral("addVideosSheet"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->findChild<QPlainTextEdit*>(QStringLiteral("addText"))->toPlainText(),
              QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    // Rejecting the dialog directly must reset the field too. If it stayed true, setting it to
    // true again would be no change.
    add->reject();
    settle();
    EXPECT_FALSE(model->showAdd());
}

TEST_F(ContentViewTest, NewCollectionFromTheMenuReusesANameIgnoringCaseAndShowsIt) {
    makeView();
    const QUuid existing = library->createCollection(QStringLiteral("Talks"));
    model->setMode(AppMode::player);
    // An empty list still asks for the prompt, for a collection without videos. Having no list at
    // all means no prompt, which is why the closing check uses has_value().
    model->setNewCollectionFor(QStringList{});
    settle();
    auto* prompt = openDialog<NewCollectionPrompt>(QStringLiteral("newCollection"));
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->nameField(), QStringLiteral("tALKS"));
    EXPECT_EQ(view->newName(), QStringLiteral("tALKS"));
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->newCollectionFor().has_value());
    EXPECT_EQ(model->mode(), AppMode::library);
    EXPECT_EQ(model->page(), LibraryPage::collection(existing));
    EXPECT_TRUE(view->newName().isEmpty());
    // Counts names equal to "talks" in any case. "Talks" and a new "tALKS" would give 2, so 1
    // proves that the existing collection was reused.
    int talks = 0;
    for (const auto& collection : library->org().collections)
        talks += collection.name.compare(QStringLiteral("talks"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(talks, 1);
}

TEST_F(ContentViewTest, NewCollectionWithVideosKeepsModeAndPage) {
    makeView();
    storeVideo(QStringLiteral("aaaaaaaaaaa"), QStringLiteral("First"));
    storeVideo(QStringLiteral("bbbbbbbbbbb"), QStringLiteral("Second"));
    model->setMode(AppMode::player);
    // With videos in the list the prompt only files them: mode and page must stay, unlike the menu
    // case with its empty list.
    model->setNewCollectionFor(
        QStringList{QStringLiteral("aaaaaaaaaaa"), QStringLiteral("bbbbbbbbbbb")});
    settle();
    auto* prompt = openDialog<NewCollectionPrompt>(QStringLiteral("newCollection"));
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->nameField(), QStringLiteral("Queue"));
    QTest::mouseClick(prompt->createButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->mode(), AppMode::player);
    EXPECT_EQ(model->page(), LibraryPage::home());
    const auto& collections = library->org().collections;
    const auto queue = std::find_if(collections.begin(), collections.end(), [](const auto& c) {
        return c.name == QStringLiteral("Queue");
    });
    // Must be fatal, since queue is dereferenced next.
    ASSERT_NE(queue, collections.end());
    // The list comparison also checks order: the videos keep the order in which they were given.
    EXPECT_EQ(queue->videos,
              (QStringList{QStringLiteral("aaaaaaaaaaa"), QStringLiteral("bbbbbbbbbbb")}));
}

TEST_F(ContentViewTest, NewCollectionNameIsKeptUnlessCreatedOrCancelled) {
    makeView();
    model->setNewCollectionFor(QStringList{});
    settle();
    QTest::keyClicks(openDialog<NewCollectionPrompt>(QStringLiteral("newCollection"))->nameField(),
                     QStringLiteral("Half"));
    // Closing the prompt through the model is neither creating nor cancelling, so the half-typed
    // name survives and fills the next prompt.
    model->setNewCollectionFor(std::nullopt); // closed by something else
    settle();
    EXPECT_EQ(openDialog<NewCollectionPrompt>(QStringLiteral("newCollection")), nullptr);
    EXPECT_EQ(view->newName(), QStringLiteral("Half"));

    model->setNewCollectionFor(QStringList{});
    settle();
    auto* prompt = openDialog<NewCollectionPrompt>(QStringLiteral("newCollection"));
    EXPECT_EQ(prompt->nameField()->text(), QStringLiteral("Half"));
    // Cancelling is a decision by the user, so it clears the kept name as well as the model's
    // field.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->newName().isEmpty());
    EXPECT_FALSE(model->newCollectionFor().has_value());
}

TEST_F(ContentViewTest, RemoveTitles) {
    storeVideo(QStringLiteral("aaaaaaaaaaa"), QStringLiteral("First"));
    struct Case {
        QStringList ids;
        QString title;
    };
    // One id gives the title, or "this video" if the library doesn't know it. Any other number
    // gives a count taken from the list itself: a1 to a3 are not stored and still count as 3, and
    // an empty list reads as 0 videos.
    const Case cases[] = {
        {{QStringLiteral("aaaaaaaaaaa")}, QStringLiteral("Remove “First” from your library?")},
        {{QStringLiteral("zzzzzzzzzzz")}, QStringLiteral("Remove “this video” from your library?")},
        {{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")},
         QStringLiteral("Remove 3 videos from your library?")},
        {{}, QStringLiteral("Remove 0 videos from your library?")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentView::removeTitle(c.ids, *library), c.title);
}

TEST_F(ContentViewTest, RemoveConfirmationRemovesAndClosesTheSavePopover) {
    makeView();
    // Markup in a title must be shown as typed; a message box left to detect the format could
    // render it as italics.
    storeVideo(QStringLiteral("aaaaaaaaaaa"), QStringLiteral("<i>First</i>"));
    storeVideo(QStringLiteral("bbbbbbbbbbb"), QStringLiteral("Second"));
    // Opened first so that the check after the removal has something to see closing.
    model->setShowSave(true);
    model->setConfirmRemove(QStringList{QStringLiteral("aaaaaaaaaaa")});
    settle();
    auto* box = openDialog<QMessageBox>(QStringLiteral("removeConfirmation"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Remove “<i>First</i>” from your library?"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Its place, bookmarks and collections are forgotten. A download "
                             "goes to the Trash."));
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("remove")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(library->contains(QStringLiteral("aaaaaaaaaaa")));
    EXPECT_TRUE(library->contains(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_FALSE(model->showSave());
    EXPECT_FALSE(model->confirmRemove().has_value());

    // The same prompt again, now cancelled: the video must stay, and the field must still be reset
    // so that the prompt can be asked for again.
    model->setConfirmRemove(QStringList{QStringLiteral("bbbbbbbbbbb")});
    settle();
    QTest::mouseClick(openDialog<QMessageBox>(QStringLiteral("removeConfirmation"))
                          ->findChild<QPushButton*>(QStringLiteral("removeCancel")),
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(library->contains(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_FALSE(model->confirmRemove().has_value());
}

TEST_F(ContentViewTest, DroppedLinksOpenTheAddSheetInOrderAndFilesAreRefused) {
    makeView();
    // The caller owns the returned data and must keep it alive while the event is in use, because
    // a drop event only points to its data.
    auto dropOf = [](const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
    const QList<QUrl> links{
        QUrl(QStringLiteral("https://www.youtube.com/watch?v=ccccccccccc")),
        QUrl(QStringLiteral("https://youtu.be/aaaaaaaaaaa")),
        QUrl(QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb&t=1"))};

    {
        std::unique_ptr<QMimeData> data(
            dropOf({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4"))}));
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(view, &drop);
        EXPECT_FALSE(drop.isAccepted()) << "a file is refused";
        // The text is a valid link but is carried as plain text, so it tells apart what is inside
        // the drop from how it is delivered.
        QMimeData text;
        text.setText(QStringLiteral("https://youtu.be/aaaaaaaaaaa"));
        QDropEvent textDrop(QPointF(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &textDrop);
        EXPECT_FALSE(textDrop.isAccepted()) << "only URL lists are taken";
        settle();
        EXPECT_FALSE(model->showAdd());
        EXPECT_TRUE(model->addText().isEmpty());
    }

    QList<QUrl> mixed = links;
    // The file sits between the first two links. It must be skipped without refusing the whole
    // drop, unlike the drop above that held nothing else.
    mixed.insert(1, QUrl::fromLocalFile(QStringLiteral("/tmp/b.mp4")));
    std::unique_ptr<QMimeData> data(dropOf(mixed));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    settle();
    // The ids stay in the order c, a, b, which shows that the links are not sorted. They are
    // passed on as dropped, one to a line, with "&t=1" still in place.
    EXPECT_EQ(model->addText(), QStringLiteral("https://www.youtube.com/watch?v=ccccccccccc\n"
                                               "https://youtu.be/aaaaaaaaaaa\n"
                                               "https://www.youtube.com/watch?v=bbbbbbbbbbb&t=1"));
    EXPECT_TRUE(model->showAdd());
    EXPECT_NE(openDialog(QStringLiteral("addVideosSheet")), nullptr);
}

TEST_F(ContentViewTest, SettingsOpenOncePerTickButNotAtFirstShow) {
    int opened = 0;
    env->openSettings = [&] {
        ++opened;
    };
    model->raiseOpenSettings(); // before the view: not its change
    makeView();
    EXPECT_EQ(opened, 0);
    // There is no settle() before the check, so the callback has to run within the call.
    model->raiseOpenSettings();
    EXPECT_EQ(opened, 1);
    // Two requests in a row must not merge into one: 1 + 2 makes 3.
    model->raiseOpenSettings();
    model->raiseOpenSettings();
    EXPECT_EQ(opened, 3);
}

TEST_F(ContentViewTest, FullScreenObserverReportsWindowStateAndHidesChrome) {
    std::vector<bool> reported;
    std::vector<QWidget*> windows;
    // Both callbacks are installed before the view exists, so a report made while it is being
    // hosted is recorded too.
    env->fullScreenChanged = [&](bool on) {
        reported.push_back(on);
    };
    env->windowChanged = [&](QWidget* w) {
        windows.push_back(w);
    };
    makeView();
    // A child of the window and not of the view, so its visibility shows what the observer does
    // and not which page is shown.
    auto* strip = new QWidget(window.get());
    view->fullScreenObserver().setChrome({strip});
    EXPECT_EQ(windows, std::vector<QWidget*>{window.get()});
    EXPECT_TRUE(strip->isVisibleTo(window.get()));
    setFullScreen(true);
    EXPECT_FALSE(strip->isVisibleTo(window.get()));
    setFullScreen(false);
    EXPECT_TRUE(strip->isVisibleTo(window.get()));
    // Exactly two reports: the normal state at the start is not announced, and neither change is
    // reported twice.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

// Doesn't use the fixture, so it makes its own application object, which must exist before any
// widget.
TEST(SidebarDividerTest, DragKeepsWithinBoundsAndStartsFromTheLastWidth) {
    int argc = 0;
    QApplication app(argc, nullptr);
    QWidget host;
    host.resize(800, 400);
    SidebarDivider divider(250, &host);
    divider.setGeometry(250, 0, SidebarDivider::handleWidth, 400);
    host.show();
    // Presses, moves and releases at dx pixels from the start. The move event names the left
    // button as held and gives the global position too, so the drag can be followed by either
    // coordinate.
    auto drag = [&](int dx) {
        const QPoint start(4, 100);
        QTest::mousePress(&divider, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(divider.mapToGlobal(start + QPoint(dx, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&divider, &move);
        QTest::mouseRelease(&divider, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    // 250 - 500 would be -250, so the width stops at the lower bound of 240.
    drag(-500);
    EXPECT_EQ(divider.sidebarWidth(), 240);
    // 240 + 1000 would be 1240, so it stops at the upper bound of 420.
    drag(1000);
    EXPECT_EQ(divider.sidebarWidth(), 420);
    // 420 - 30 = 390. Had the drag started from the unbounded 1240, the result would still be 420.
    drag(-30);
    EXPECT_EQ(divider.sidebarWidth(), 390) << "a second drag starts where the first ended";
    // Fractions are kept: 250 + 0.5 lies within the bounds and is not rounded.
    EXPECT_EQ(SidebarDivider::dragged(250, 0.5), 250.5);
}

} // namespace
