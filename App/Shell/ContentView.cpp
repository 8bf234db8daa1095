/*
 * Keeps the window's content in step with the model: its change signals lead to refresh(), which
 * picks the page and the banners, and to followSheets(), which opens or closes the sheets. Each
 * sheet's finished handler writes the dismissal back to the model, so model and screen agree
 * whichever side ended it. A change of window or of full screen comes from the observer and ends
 * in the same updates. Drops on this view and on its window share one path, which hands the links
 * to the model and lets the add sheet show them.
 */
#include "Shell/ContentView.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Resolver/LinkKind.h"
#include "Shell/EmptyState.h"
#include "Shell/ErrorBanner.h"
#include "Shell/FullScreenObserver.h"
#include "Shell/Motion.h"
#include "Shell/NewCollectionPrompt.h"
#include "Shell/OpenSettingsOnTick.h"
#include "Shell/ShortcutsView.h"
#include "Shell/TextStyles.h"
#include "Shell/TitlebarRow.h"
#include "Shell/ViewEnvironment.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvane {

// Keeps a reference to env and not a copy, so env must outlive the view. The widgets are made
// before the signals are connected, because refresh() and followSheets() use them without checking
// for null.
ContentView::ContentView(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("content"));
    // Without this the view's own drag handlers would not be called; takeDropsOf() does the same
    // for the window around it.
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    titlebarRow_ = new TitlebarRow(env, this);
    column->addWidget(titlebarRow_);
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("titlebarSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);
    {
        // The line takes the palette's text colour at 15 % alpha, so it starts from the theme's
        // own foreground.
        QColor hairline = separator->palette().color(QPalette::WindowText);
        hairline.setAlphaF(0.15f);
        applyTextColor(*separator, hairline);
    }
    titlebarSeparator_ = separator;
    column->addWidget(titlebarSeparator_);
    updateBanner_ = env.updateBanner(env, this);
    column->addWidget(updateBanner_);
    errorBanner_ = new ErrorBanner(env, this);
    column->addWidget(errorBanner_);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    libraryPage_ = env.libraryScreen(env, pages_);
    emptyPage_ = new EmptyState(env.model, pages_);
    pages_->addWidget(libraryPage_);
    pages_->addWidget(emptyPage_);
    // The player page is made when a video first shows: most starts open
    // on the library, and the page is the largest of the window.
    column->addWidget(pages_, 1);

    fullScreen_ = new FullScreenObserver(*this);
    // The view can be put into another window after construction, so the drop filter and the title
    // have to move along with it.
    connect(fullScreen_, &FullScreenObserver::windowChanged, this, [this](QWidget* window) {
        takeDropsOf(window);
        env_.windowChanged(window);
        updateTitle();
    });
    connect(fullScreen_, &FullScreenObserver::fullScreenChanged, this, [this](bool fullScreen) {
        // The environment hears of the change first, then refresh() chooses the page and hides the
        // banners for the new state.
        env_.fullScreenChanged(fullScreen);
        refresh();
    });
    new OpenSettingsOnTick(env, this);

    PlayerModel& model = env.model;
    connect(&model, &PlayerModel::windowChanged, this, &ContentView::refresh);
    connect(&model, &PlayerModel::windowChanged, this, &ContentView::followSheets);
    connect(&model, &PlayerModel::videoChanged, this, &ContentView::refresh);
    connect(&model, &PlayerModel::statusChanged, this, &ContentView::refresh);
    // The model may already hold a video, an error or an open request, and no signal will repeat
    // it, so both are run once by hand. The view is not visible yet, so this first refresh plays
    // no transition.
    refresh();
    followSheets();
}

ContentView::~ContentView() = default;

// The row leaves without a parent, so the caller must give it one or delete it. titlebarRow_ keeps
// pointing to it, so titlebarRow() still answers; call this once, as a second call would pull the
// row out of its new parent.
TitlebarRow* ContentView::releaseTitlebarRow() {
    layout()->removeWidget(titlebarRow_);
    titlebarSeparator_->hide(); // the strip draws its own
    titlebarRow_->setParent(nullptr);
    return titlebarRow_;
}

// Only looks up and never makes a page, so it can be asked at any time; refresh() goes through
// playerPage() when the player has to exist.
QWidget* ContentView::pageWidget(Page page) const {
    switch (page) {
    case Page::library:
        return libraryPage_;
    case Page::empty:
        return emptyPage_;
    case Page::player:
        return playerPage_;
    }
    return nullptr;
}

// Makes the page on first use and returns the same one afterwards. playerPage_ is set last, once
// the page is in the stack.
QWidget* ContentView::playerPage() {
    if (!playerPage_) {
        // The page's first layout tells the model what fits beside the
        // video, and the model's change comes back to refresh() before the
        // page is in place: that refresh is left to the one making it.
        const QScopedValueRollback making(makingPlayerPage_, true);
        QWidget* page = env_.playerScreen(env_, pages_);
        // The page gets the stack's size before it is added, so its layout starts from the real
        // space and not from a default size.
        page->setGeometry(pages_->contentsRect());
        pages_->addWidget(page);
        playerPage_ = page;
    }
    return playerPage_;
}

bool ContentView::isFullScreen() const {
    return fullScreen_->isFullScreen();
}

// Works out page and banners from the model, takes the old picture, applies the change, then plays
// the transition. page_ and errorShown_ hold what was shown last and are updated at the end, since
// the comparisons above need the old values. Running it with nothing changed is harmless: no
// picture is taken and the same page stays current.
void ContentView::refresh() {
    if (makingPlayerPage_)
        return;
    const PlayerModel& model = env_.model;
    const bool fullScreen = isFullScreen();
    const bool reduce = env_.reduceMotion();

    // Library mode shows the library only outside full screen. In full screen the player is shown
    // if there is a video, even in library mode; without a video the result is the empty page in
    // either case.
    Page page = Page::empty;
    if (model.mode() == AppMode::library && !fullScreen)
        page = Page::library;
    else if (model.meta())
        page = Page::player;

    // Hidden in full screen, and also in player mode without a video, where the empty page is
    // showing. An error in library mode therefore shows with or without a video.
    const bool errorShown =
        model.error() && !fullScreen && !(model.mode() == AppMode::player && !model.meta());
    errorBanner_->setText(model.error().value_or(QString()));

    // Pictures of the change are taken only when someone can see it.
    const bool animate = isVisible() && (page != page_ || errorShown != errorShown_);
    // Has to come before any widget below changes, or the picture would already show the new
    // state.
    const QPixmap before = animate ? grab() : QPixmap();

    updateBanner_->setVisible(env_.updatesEnabled && !fullScreen);
    errorBanner_->setVisible(errorShown);
    pages_->setCurrentWidget(page == Page::player ? playerPage() : pageWidget(page));

    if (animate) {
        // Applies the new geometry at once instead of on the next event loop pass, so the
        // transition runs towards the final layout. When page and banner change together, the
        // page's transition is the one played.
        layout()->activate();
        if (page != page_)
            SnapshotTransition::play(*this, before,
                                     Motion::transition(Motion::Transition::fadeAndScale, reduce),
                                     Motion::animation(Motion::easeInOut(0.25), reduce));
        else
            SnapshotTransition::play(*this, before,
                                     Motion::transition(Motion::Transition::moveFromTop, reduce),
                                     Motion::animation(Motion::quick(), reduce));
    }
    page_ = page;
    errorShown_ = errorShown;
    updateTitle();
}

void ContentView::updateTitle() {
    QWidget* top = window();
    // A view without a parent is its own window and gets no title; windowChanged brings the call
    // back once it sits in one.
    if (top == this)
        return;
    const auto& meta = env_.model.meta();
    top->setWindowTitle(meta ? meta->title : QStringLiteral("Orvane"));
}

// Compares each request in the model with the sheet that is open: asked for and not open opens it,
// open and no longer asked for closes it, anything else does nothing. That makes it fit to run on
// every windowChanged, including those its own handlers cause.
void ContentView::followSheets() {
    PlayerModel& model = env_.model;

    if (model.showShortcuts() && !shortcuts_) {
        auto* sheet = new ShortcutsView(this);
        shortcuts_ = sheet;
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            // Clears the pointer only if it still names this sheet, so one that has since taken
            // its place is not forgotten.
            if (shortcuts_ == sheet)
                shortcuts_ = nullptr;
            env_.model.setShowShortcuts(false);
        });
        sheet->open();
    } else if (!model.showShortcuts() && shortcuts_) {
        // The pointer is emptied before close(), because close() runs the finished handler before
        // it returns. A followSheets() call from in there then finds no sheet and does not close
        // it twice.
        std::exchange(shortcuts_, nullptr)->close();
    }

    if (model.showAdd() && !addVideos_) {
        // The text is read once, when the sheet is made, so it must be in the model before showAdd
        // is set.
        QDialog* sheet = env_.addVideosSheet(env_, model.addText(), this);
        addVideos_ = sheet;
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (addVideos_ == sheet)
                addVideos_ = nullptr;
            env_.model.setShowAdd(false);
        });
        sheet->open();
    } else if (!model.showAdd() && addVideos_) {
        std::exchange(addVideos_, nullptr)->close();
    }

    if (model.newCollectionFor() && !newCollection_) {
        openNewCollection();
    } else if (!model.newCollectionFor() && newCollection_) {
        std::exchange(newCollection_, nullptr)->close();
    }

    if (model.confirmRemove() && !removeConfirmation_) {
        openRemoveConfirmation();
    } else if (!model.confirmRemove() && removeConfirmation_) {
        std::exchange(removeConfirmation_, nullptr)->close();
    }
}

// The prompt starts with newName_ and writes each edit back to it, so a name half typed survives
// when the model closes the prompt and is there at the next opening.
void ContentView::openNewCollection() {
    auto* prompt = new NewCollectionPrompt(newName_, this);
    newCollection_ = prompt;
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt->nameField(), &QLineEdit::textEdited, this,
            [this](const QString& text) { newName_ = text; });
    // createCollection() reads the ids from the model, so it has to run before the finished
    // handler below clears them.
    connect(prompt, &QDialog::accepted, this, &ContentView::createCollection);
    connect(prompt, &QDialog::rejected, this, [this, prompt] {
        // Cancel empties the name; the model closing the prompt does not.
        if (newCollection_ == prompt)
            newName_.clear();
    });
    connect(prompt, &QDialog::finished, this, [this, prompt] {
        if (newCollection_ == prompt)
            newCollection_ = nullptr;
        env_.model.setNewCollectionFor(std::nullopt);
    });
    prompt->open();
}

// An empty id list means a collection made for its own sake, and the library then opens on it.
// With ids, the videos are added and the user stays where they were.
void ContentView::createCollection() {
    PlayerModel& model = env_.model;
    const QStringList ids = model.newCollectionFor().value_or(QStringList());
    const QUuid collection = env_.library.createCollection(newName_);
    env_.library.addToCollection(ids, collection);
    if (ids.isEmpty()) {
        model.setMode(AppMode::library);
        model.setPage(LibraryPage::collection(collection));
    }
    newName_.clear();
}

// One id gives the video's title, or "this video" when the library has no entry for it; other
// counts give the number, so three ids read "Remove 3 videos from your library?".
QString ContentView::removeTitle(const QStringList& ids, const Library& library) {
    if (ids.size() == 1) {
        const auto entry = library.entry(ids.front());
        const QString title = entry ? entry->meta.title : QStringLiteral("this video");
        return QStringLiteral("Remove “%1” from your library?").arg(title);
    }
    return QStringLiteral("Remove %1 videos from your library?").arg(ids.size());
}

void ContentView::openRemoveConfirmation() {
    const QStringList ids = env_.model.confirmRemove().value_or(QStringList());
    auto* box = new QMessageBox(this);
    removeConfirmation_ = box;
    box->setObjectName(QStringLiteral("removeConfirmation"));
    box->setIcon(QMessageBox::Warning);
    // Titles are outside text; as plain text, markup in one is shown as written and not
    // interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setText(removeTitle(ids, env_.library));
    box->setInformativeText(
        QStringLiteral("Its place, bookmarks and collections are forgotten. A download goes to "
                       "the Trash."));
    auto* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("remove"));
    auto* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("removeCancel"));
    // Return lands on Cancel, so removing takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The ids are captured by value, so what is removed is what the title named, whatever happens
    // to the model's field meanwhile.
    connect(remove, &QPushButton::clicked, this, [this, ids] {
        env_.library.remove(ids);
        env_.model.setShowSave(false);
    });
    connect(box, &QDialog::finished, this, [this, box] {
        if (removeConfirmation_ == box)
            removeConfirmation_ = nullptr;
        env_.model.setConfirmRemove(std::nullopt);
    });
    box->open();
}

// Links that do not classify are dropped one by one and do not spoil the rest: of three links with
// one unknown, two are returned. Duplicates stay.
std::optional<QStringList> ContentView::droppedLinks(const QMimeData& data) {
    if (!data.hasUrls())
        return std::nullopt;
    QStringList links;
    for (const QUrl& url : data.urls()) {
        const QString link = QString::fromUtf8(url.toEncoded());
        if (Resolver::classify(link))
            links << link;
    }
    if (links.isEmpty())
        return std::nullopt;
    return links;
}

void ContentView::takeDropsOf(QWidget* window) {
    // The old window loses the filter first, or its drags would still be sent through this view.
    // dropWindow_ is a QPointer, so a window already destroyed reads as null here.
    if (dropWindow_)
        dropWindow_->removeEventFilter(this);
    dropWindow_ = window;
    if (!window)
        return;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

// Feeds the window's drag events to the view's own handlers, so both places accept the same drops.
// Returning true keeps the event from the window, which would otherwise handle it again; other
// events pass through.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dropWindow_) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedLinks(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Gives the same answer as dragEnterEvent(), so a drag is not accepted on entry and then refused
// on the way.
void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedLinks(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dropEvent(QDropEvent* event) {
    const auto links = droppedLinks(*event->mimeData());
    if (!links) {
        event->ignore();
        return;
    }
    // The text goes in before the request to show, because followSheets() reads it while making
    // the sheet. Several links become one per line.
    env_.model.setAddText(links->join(QLatin1Char('\n')));
    env_.model.setShowAdd(true);
    event->acceptProposedAction();
}

} // namespace orvane
