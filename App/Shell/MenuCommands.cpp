/*
 * Builds the window's primary menu once and afterwards only changes the titles and enabled states
 * of its actions. build() registers each submenu and action under its object name; refresh() finds
 * them by that name and derives their state from the player model, the library, the stored
 * defaults and the hooks. Choosing an item calls a hook or the model, and the model's change
 * signals lead back to refresh(). The actions must therefore be registered before the first
 * refresh.
 */
#include "Shell/MenuCommands.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Shell/UpdateGate.h"
#include "Shell/WindowActions.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace orvane {

MenuCommands::MenuCommands(QWidget& window, PlayerModel& model, Library& library,
                           Defaults& defaults, const UpdateGate& updates, MenuHooks hooks,
                           QObject* parent)
    : QObject(parent), model_(model), library_(library), defaults_(defaults), updates_(updates),
      hooks_(std::move(hooks)), window_(window), primary_(new QMenu(&window)) {
    primary_->setObjectName(QStringLiteral("menu.primary"));
    connect(primary_, &QMenu::aboutToShow, this, [this] {
        // The flag is consumed by the showing it was set for, so a later opening with the mouse
        // does not preselect an item.
        if (!std::exchange(selectFirstOnShow_, false))
            return;
        // After the menu has shown, as the Down key would: that chooses the
        // first item without opening its submenu.
        QTimer::singleShot(0, primary_, [menu = primary_] {
            // By the time the timer fires the menu may have closed, or the pointer may have chosen
            // an item; a Down key would then be lost or move that choice.
            if (!menu->isVisible() || menu->activeAction())
                return;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &down);
        });
    });
    build();
    const WindowAction& mainMenu = windowAction(WindowActionId::mainMenu);
    auto* open = new QAction(mainMenu.title, this);
    open->setObjectName(QStringLiteral("menu.openPrimary"));
    open->setShortcuts(mainMenu.shortcuts);
    // This action is in no menu, so the window has to hold it for its shortcuts to work.
    window_.addAction(open);
    connect(open, &QAction::triggered, this, &MenuCommands::openPrimaryMenu);
    actions_[open->objectName()] = open;
    // These signals share one slot that recomputes everything, so it does not matter which of them
    // fires or in what order.
    for (auto signal : {&PlayerModel::playingChanged, &PlayerModel::settingsChanged,
                        &PlayerModel::bookmarkHereChanged, &PlayerModel::videoChanged,
                        &PlayerModel::windowChanged, &PlayerModel::chromeChanged})
        connect(&model_, signal, this, &MenuCommands::refresh);
    connect(&library_, &Library::orgChanged, this, &MenuCommands::refresh);
    connect(&defaults_, &Defaults::changed, this, [this](const QString& key) {
        // Other keys cannot alter a menu item, so their changes are skipped.
        if (key == QLatin1String(sidebarKey))
            refresh();
    });
    // Sets the first titles and enabled states; until here the items carry the defaults given by
    // build().
    refresh();
}

// Returns null for an unknown name. Callers inside this class use the result unchecked, so the
// names they pass must match those in build().
QAction* MenuCommands::action(const QString& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

QMenu* MenuCommands::menu(const QString& name) const {
    const auto found = menus_.find(name);
    return found == menus_.end() ? nullptr : found->second;
}

// The button shows the same menu object that the shortcut opens, so both share its items and
// state. InstantPopup opens it on press, without an action of the button's own.
void MenuCommands::attachButton(QToolButton& button) {
    button_ = &button;
    button.setMenu(primary_);
    button.setPopupMode(QToolButton::InstantPopup);
}

void MenuCommands::openPrimaryMenu() {
    // A repeated shortcut must not set the flag below while the menu is open, or it would stay set
    // for the next opening.
    if (primary_->isVisible())
        return;
    // Opened from the keyboard, the menu starts on its first item, so the
    // arrows and Return work at once and a screen reader reads where it is.
    selectFirstOnShow_ = true;
    if (button_ && button_->isVisible()) {
        // The button's own popup runs until the menu closes: started once the
        // key's handling is done.
        QTimer::singleShot(0, button_.data(), [button = button_] {
            // The button is captured as a guarded pointer because it may be destroyed before the
            // timer fires.
            if (button)
                button->showMenu();
        });
        return;
    }
    const int margin = 8;
    const QSize size = primary_->sizeHint();
    // With no visible button the menu opens in the window's top right corner: for a window 1000
    // wide and a menu 200 wide, x is 1000 - 200 - 8 = 792 and y is 8, both then mapped to the
    // screen.
    primary_->popup(window_.mapToGlobal(QPoint(window_.width() - size.width() - margin, margin)));
}

// Creates one item and registers it under name, which must be unique, since a repeated name would
// replace the earlier entry in actions_. An empty run leaves the item without a handler; for the
// hooks that may be missing, refresh() disables it.
QAction* MenuCommands::add(QMenu* menu, const char* name, WindowActionId id,
                           std::function<void()> run) {
    const WindowAction& shown = windowAction(id);
    QAction* action = menu->addAction(shown.menuText());
    action->setObjectName(QString::fromLatin1(name));
    if (!shown.shortcuts.isEmpty()) {
        action->setShortcuts(shown.shortcuts);
        // A shortcut fires only while a widget the action belongs to is
        // visible: the menu is closed nearly always, the window is not.
        window_.addAction(action);
    }
    // The player's plain keys are shown after a tab but never registered:
    // the key monitor alone acts on them.
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_[action->objectName()] = action;
    return action;
}

// Changes the text alone. The object name, shortcuts and handler stay those given to add(), so
// "menu.play" may read as pause and still call togglePlay(). Both actions of such a pair must
// therefore be served by one toggling handler.
void MenuCommands::setShown(const char* name, WindowActionId id) {
    action(QString::fromLatin1(name))->setText(windowAction(id).menuText());
}

// Must run only once, as it appends to primary_. The ids passed here give the initial titles; for
// items with two states refresh() picks the right one later.
void MenuCommands::build() {
    PlayerModel& m = model_;
    using Id = WindowActionId;
    auto addMenu = [&](const char* name, const QString& title) {
        QMenu* menu = primary_->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        menus_[menu->objectName()] = menu;
        return menu;
    };

    QMenu* app = addMenu("menu.app", QStringLiteral("Orvane"));
    // The hook is copied into the connection here, so a later change to hooks_ would not reach
    // this item.
    add(app, "menu.about", Id::about, hooks_.showAbout);
    add(app, "menu.checkForUpdates", Id::checkForUpdates, [this] {
        // Read when the item is chosen, not when the menu is built, so a checker that is set or
        // cleared later is respected.
        if (updates_.checkNow)
            updates_.checkNow();
    });
    app->addSeparator();
    add(app, "menu.settings", Id::settings, hooks_.openSettings);
    app->addSeparator();
    add(app, "menu.quit", Id::quit, hooks_.quit);

    QMenu* file = addMenu("menu.file", QStringLiteral("File"));
    add(file, "menu.addVideos", Id::addVideos, hooks_.showAddVideos);
    add(file, "menu.newCollection", Id::newCollection,
        [&m] { m.setNewCollectionFor(QStringList{}); });
    file->addSeparator();
    add(file, "menu.openLink", Id::openLink, [&m] { m.raiseFocusSearch(); });
    add(file, "menu.openFromClipboard", Id::openFromClipboard, hooks_.openFromClipboard);
    file->addSeparator();
    add(file, "menu.save", Id::save, hooks_.toggleSave);

    QMenu* view = addMenu("menu.view", QStringLiteral("View"));
    add(view, "menu.nowPlaying", Id::nowPlaying, [&m] { m.setMode(AppMode::player); });
    add(view, "menu.library", Id::library, [&m] { m.setMode(AppMode::library); });
    view->addSeparator();
    add(view, "menu.sidebar", Id::hideSidebar, [this] {
        const QString key = QString::fromLatin1(sidebarKey);
        // The fallback of true has to match the one in refresh(). With nothing stored, the first
        // use reads true and stores false, and the item then offers to show the sidebar.
        defaults_.set(key, !defaults_.get<bool>(key, true));
    });

    QMenu* playback = addMenu("menu.playback", QStringLiteral("Playback"));
    add(playback, "menu.play", Id::play, [&m] { m.togglePlay(); });
    playback->addSeparator();
    add(playback, "menu.back10", Id::back10, [&m] { m.seek(m.currentTime() - 10); });
    add(playback, "menu.forward10", Id::forward10, [&m] { m.seek(m.currentTime() + 10); });
    add(playback, "menu.back60", Id::back60, [&m] { m.seek(m.currentTime() - 60); });
    add(playback, "menu.forward60", Id::forward60, [&m] { m.seek(m.currentTime() + 60); });
    add(playback, "menu.previousChapter", Id::previousChapter, [&m] { m.prevChapter(); });
    add(playback, "menu.nextChapter", Id::nextChapter, [&m] { m.nextChapter(); });
    playback->addSeparator();
    add(playback, "menu.slower", Id::slower, [&m] { m.slower(); });
    add(playback, "menu.faster", Id::faster, [&m] { m.faster(); });
    add(playback, "menu.normalSpeed", Id::normalSpeed, [&m] {
        // Applied again also at rate 1.
        m.assignRate(1);
        m.show(QStringLiteral("Speed 1×"));
    });
    add(playback, "menu.mute", Id::mute, [&m] { m.toggleMute(); });
    playback->addSeparator();
    add(playback, "menu.captions", Id::showCaptions, [&m] { m.toggleCaptions(); });
    // Add or remove is decided when chosen, not from the title shown.
    add(playback, "menu.bookmark", Id::addBookmark, [&m] { m.toggleBookmark(); });
    add(playback, "menu.chapterEnd", Id::pauseAtChapterEnd,
        [&m] { m.togglePauseAtChapterEnd(); });
    add(playback, "menu.sponsors", Id::skipSponsors, [&m] { m.toggleSponsorSkip(); });
    playback->addSeparator();
    add(playback, "menu.fullScreen", Id::fullScreen, [&m] { m.toggleFullScreen(); });

    QMenu* help = addMenu("menu.help", QStringLiteral("Help"));
    add(help, "menu.copyDiagnostics", Id::copyDiagnostics, [this] { copyDiagnostics(); });
    add(help, "menu.shortcuts", Id::keyboardShortcuts, [&m] { m.setShowShortcuts(true); });
}

void MenuCommands::copyDiagnostics() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Diagnostics are gathered at this moment, so the copied text describes the current state;
    // without a hook the text is empty.
    clipboard->setText(hooks_.diagnostics ? hooks_.diagnostics() : QString());
    model_.show(QStringLiteral("Diagnostics copied. Paste them into your message."));
}

// Recomputes every changing title and enabled state from scratch and remembers nothing between
// calls, so it may be called at any time once build() has run. An item whose state depends on a
// new source also needs that source's change signal connected in the constructor.
void MenuCommands::refresh() {
    const PlayerModel& m = model_;
    const bool loaded = m.meta().has_value();
    using Id = WindowActionId;
    auto enable = [this](const char* name, bool enabled) {
        action(QString::fromLatin1(name))->setEnabled(enabled);
    };

    // Hook items are enabled exactly when their hook is set, which keeps an item without a handler
    // from being chosen.
    enable("menu.about", bool(hooks_.showAbout));
    enable("menu.checkForUpdates", updates_.enabled());
    enable("menu.settings", bool(hooks_.openSettings));
    enable("menu.quit", bool(hooks_.quit));
    enable("menu.addVideos", bool(hooks_.showAddVideos));
    enable("menu.openFromClipboard", bool(hooks_.openFromClipboard));
    enable("menu.save", bool(hooks_.toggleSave));
    // The ID is optional and is tested before it is read; with no entry the item offers to save.
    const bool saved = m.entryID() && library_.isSaved(*m.entryID());
    setShown("menu.save", saved ? Id::saved : Id::save);

    const bool showSidebar = defaults_.get<bool>(QString::fromLatin1(sidebarKey), true);
    setShown("menu.sidebar", showSidebar ? Id::hideSidebar : Id::showSidebar);
    // The sidebar can be toggled only in library mode, though its title follows the stored value
    // in both modes.
    enable("menu.sidebar", m.mode() == AppMode::library);

    setShown("menu.play", m.isPlaying() ? Id::pause : Id::play);
    setShown("menu.mute", m.isMuted() ? Id::unmute : Id::mute);
    setShown("menu.captions", m.showCaptions() ? Id::hideCaptions : Id::showCaptions);
    setShown("menu.bookmark", m.bookmarkHere() ? Id::removeBookmark : Id::addBookmark);
    setShown("menu.chapterEnd",
             m.pauseAtChapterEnd() ? Id::dontPauseAtChapterEnd : Id::pauseAtChapterEnd);
    setShown("menu.sponsors", m.sponsorSkip() ? Id::stopSkippingSponsors : Id::skipSponsors);
    setShown("menu.fullScreen", m.isFullScreen() ? Id::exitFullScreen : Id::fullScreen);

    // These items act on a loaded video, so they are enabled and disabled together. Full screen is
    // left out and stays available without one.
    for (const char* name :
         {"menu.play", "menu.back10", "menu.forward10", "menu.back60", "menu.forward60",
          "menu.previousChapter", "menu.nextChapter", "menu.slower", "menu.faster",
          "menu.normalSpeed", "menu.mute", "menu.captions", "menu.bookmark", "menu.chapterEnd"})
        enable(name, loaded);
    // loaded must come first: meta() is empty without a video, and the short circuit keeps it from
    // being dereferenced.
    enable("menu.sponsors", loaded && m.meta()->isYouTube());
}

} // namespace orvane
