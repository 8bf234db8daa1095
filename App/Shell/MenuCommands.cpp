#include "Shell/MenuCommands.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Shell/UpdateGate.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace orvane {

MenuCommands::MenuCommands(QWidget& window, PlayerModel& model, Library& library,
                           Defaults& defaults, const UpdateGate& updates, MenuHooks hooks,
                           QObject* parent)
    : QObject(parent), model_(model), library_(library), defaults_(defaults), updates_(updates),
      hooks_(std::move(hooks)), window_(window), primary_(new QMenu(&window)) {
    primary_->setObjectName(QStringLiteral("menu.primary"));
    build();
    auto* open = new QAction(QStringLiteral("Main Menu"), this);
    open->setObjectName(QStringLiteral("menu.openPrimary"));
    open->setShortcut(QKeySequence(openKey));
    window_.addAction(open);
    connect(open, &QAction::triggered, this, &MenuCommands::openPrimaryMenu);
    actions_[open->objectName()] = open;
    for (auto signal : {&PlayerModel::playingChanged, &PlayerModel::settingsChanged,
                        &PlayerModel::bookmarkHereChanged, &PlayerModel::videoChanged,
                        &PlayerModel::windowChanged, &PlayerModel::chromeChanged})
        connect(&model_, signal, this, &MenuCommands::refresh);
    connect(&library_, &Library::orgChanged, this, &MenuCommands::refresh);
    connect(&defaults_, &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(sidebarKey))
            refresh();
    });
    refresh();
}

QAction* MenuCommands::action(const QString& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

QMenu* MenuCommands::menu(const QString& name) const {
    const auto found = menus_.find(name);
    return found == menus_.end() ? nullptr : found->second;
}

void MenuCommands::attachButton(QToolButton& button) {
    button_ = &button;
    button.setMenu(primary_);
    button.setPopupMode(QToolButton::InstantPopup);
}

void MenuCommands::openPrimaryMenu() {
    if (primary_->isVisible())
        return;
    if (button_ && button_->isVisible()) {
        // The button's own popup runs until the menu closes: started once the
        // key's handling is done.
        QTimer::singleShot(0, button_.data(), [button = button_] {
            if (button)
                button->showMenu();
        });
        return;
    }
    const int margin = 8;
    const QSize size = primary_->sizeHint();
    primary_->popup(window_.mapToGlobal(QPoint(window_.width() - size.width() - margin, margin)));
}

QAction* MenuCommands::add(QMenu* menu, const char* name, const QString& title,
                           std::function<void()> run, const QKeySequence& shortcut) {
    QAction* action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // A shortcut fires only while a widget the action belongs to is
        // visible: the menu is closed nearly always, the window is not.
        window_.addAction(action);
    }
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_[action->objectName()] = action;
    return action;
}

QAction* MenuCommands::addShown(QMenu* menu, const char* name, const QString& title,
                                const QString& key, std::function<void()> run) {
    QAction* action = add(menu, name, title, std::move(run));
    shownKeys_[action] = key;
    setShownTitle(action, title);
    return action;
}

void MenuCommands::setShownTitle(QAction* action, const QString& title) {
    const auto key = shownKeys_.find(action);
    action->setText(key == shownKeys_.end() ? title : title + QLatin1Char('\t') + key->second);
}

void MenuCommands::build() {
    PlayerModel& m = model_;
    auto addMenu = [&](const char* name, const QString& title) {
        QMenu* menu = primary_->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        menus_[menu->objectName()] = menu;
        return menu;
    };

    QMenu* app = addMenu("menu.app", QStringLiteral("Orvane"));
    add(app, "menu.about", QStringLiteral("About Orvane"), hooks_.showAbout);
    add(app, "menu.checkForUpdates", QStringLiteral("Check for Updates…"), [this] {
        if (updates_.checkNow)
            updates_.checkNow();
    });
    app->addSeparator();
    add(app, "menu.settings", QStringLiteral("Settings…"), hooks_.openSettings,
        QKeySequence(Qt::CTRL | Qt::Key_Comma));
    app->addSeparator();
    add(app, "menu.quit", QStringLiteral("Quit Orvane"), hooks_.quit,
        QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* file = addMenu("menu.file", QStringLiteral("File"));
    add(file, "menu.addVideos", QStringLiteral("Add Videos…"), hooks_.showAddVideos,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    add(
        file, "menu.newCollection", QStringLiteral("New Collection…"),
        [&m] { m.setNewCollectionFor(QStringList{}); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    file->addSeparator();
    add(
        file, "menu.openLink", QStringLiteral("Open Link…"), [&m] { m.raiseFocusSearch(); },
        QKeySequence(Qt::CTRL | Qt::Key_L));
    add(file, "menu.openFromClipboard", QStringLiteral("Open Link from Clipboard"),
        hooks_.openFromClipboard, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    file->addSeparator();
    add(file, "menu.save", QStringLiteral("Save…"), hooks_.toggleSave,
        QKeySequence(Qt::CTRL | Qt::Key_D));

    QMenu* view = addMenu("menu.view", QStringLiteral("View"));
    add(
        view, "menu.nowPlaying", QStringLiteral("Now Playing"),
        [&m] { m.setMode(AppMode::player); }, QKeySequence(Qt::CTRL | Qt::Key_1));
    add(
        view, "menu.library", QStringLiteral("Library"), [&m] { m.setMode(AppMode::library); },
        QKeySequence(Qt::CTRL | Qt::Key_2));
    view->addSeparator();
    // F9 is the desktop's own sidebar key; Ctrl+Alt+S is there for keyboards
    // whose function keys need a modifier. Nothing on the Super key: the
    // desktop keeps that for itself.
    QAction* sidebar = add(
        view, "menu.sidebar", QStringLiteral("Hide Sidebar"),
        [this] {
            const QString key = QString::fromLatin1(sidebarKey);
            defaults_.set(key, !defaults_.get<bool>(key, true));
        },
        QKeySequence(Qt::Key_F9));
    sidebar->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)});

    QMenu* playback = addMenu("menu.playback", QStringLiteral("Playback"));
    addShown(playback, "menu.play", QStringLiteral("Play"), QStringLiteral("Space"),
             [&m] { m.togglePlay(); });
    playback->addSeparator();
    addShown(playback, "menu.back10", QStringLiteral("Back 10 Seconds"), QStringLiteral("←"),
             [&m] { m.seek(m.currentTime() - 10); });
    addShown(playback, "menu.forward10", QStringLiteral("Forward 10 Seconds"), QStringLiteral("→"),
             [&m] { m.seek(m.currentTime() + 10); });
    addShown(playback, "menu.back60", QStringLiteral("Back 1 Minute"), QStringLiteral("Shift+←"),
             [&m] { m.seek(m.currentTime() - 60); });
    addShown(playback, "menu.forward60", QStringLiteral("Forward 1 Minute"),
             QStringLiteral("Shift+→"), [&m] { m.seek(m.currentTime() + 60); });
    addShown(playback, "menu.previousChapter", QStringLiteral("Previous Chapter"),
             QStringLiteral("P"), [&m] { m.prevChapter(); });
    addShown(playback, "menu.nextChapter", QStringLiteral("Next Chapter"), QStringLiteral("N"),
             [&m] { m.nextChapter(); });
    playback->addSeparator();
    addShown(playback, "menu.slower", QStringLiteral("Slower"), QStringLiteral("["),
             [&m] { m.slower(); });
    addShown(playback, "menu.faster", QStringLiteral("Faster"), QStringLiteral("]"),
             [&m] { m.faster(); });
    addShown(playback, "menu.normalSpeed", QStringLiteral("Normal Speed"), QStringLiteral("\\"),
             [&m] {
                 // Applied again also at rate 1.
                 m.assignRate(1);
                 m.show(QStringLiteral("Speed 1×"));
             });
    addShown(playback, "menu.mute", QStringLiteral("Mute"), QStringLiteral("M"),
             [&m] { m.toggleMute(); });
    playback->addSeparator();
    addShown(playback, "menu.captions", QStringLiteral("Show Captions"), QStringLiteral("C"),
             [&m] { m.toggleCaptions(); });
    // Add or remove is decided when chosen, not from the title shown.
    addShown(playback, "menu.bookmark", QStringLiteral("Add Bookmark"), QStringLiteral("B"),
             [&m] { m.toggleBookmark(); });
    addShown(playback, "menu.chapterEnd", QStringLiteral("Pause at Chapter End"),
             QStringLiteral("E"), [&m] { m.togglePauseAtChapterEnd(); });
    addShown(playback, "menu.sponsors", QStringLiteral("Skip Sponsors"), QStringLiteral("S"),
             [&m] { m.toggleSponsorSkip(); });
    playback->addSeparator();
    addShown(playback, "menu.fullScreen", QStringLiteral("Full Screen"), QStringLiteral("F"),
             [&m] { m.toggleFullScreen(); });

    QMenu* help = addMenu("menu.help", QStringLiteral("Help"));
    add(help, "menu.copyDiagnostics", QStringLiteral("Copy Diagnostics"),
        [this] { copyDiagnostics(); });
    add(
        help, "menu.shortcuts", QStringLiteral("Keyboard Shortcuts"),
        [&m] { m.setShowShortcuts(true); }, QKeySequence(Qt::CTRL | Qt::Key_Slash));
}

void MenuCommands::copyDiagnostics() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(hooks_.diagnostics ? hooks_.diagnostics() : QString());
    model_.show(QStringLiteral("Diagnostics copied. Paste them into your message."));
}

void MenuCommands::refresh() {
    const PlayerModel& m = model_;
    const bool loaded = m.meta().has_value();
    auto title = [this](const char* name, const QString& text) {
        setShownTitle(action(QString::fromLatin1(name)), text);
    };
    auto enable = [this](const char* name, bool enabled) {
        action(QString::fromLatin1(name))->setEnabled(enabled);
    };

    enable("menu.about", bool(hooks_.showAbout));
    enable("menu.checkForUpdates", updates_.enabled());
    enable("menu.settings", bool(hooks_.openSettings));
    enable("menu.quit", bool(hooks_.quit));
    enable("menu.addVideos", bool(hooks_.showAddVideos));
    enable("menu.openFromClipboard", bool(hooks_.openFromClipboard));
    enable("menu.save", bool(hooks_.toggleSave));
    const bool saved = m.entryID() && library_.isSaved(*m.entryID());
    title("menu.save", saved ? QStringLiteral("Saved…") : QStringLiteral("Save…"));

    const bool showSidebar = defaults_.get<bool>(QString::fromLatin1(sidebarKey), true);
    title("menu.sidebar",
          showSidebar ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
    enable("menu.sidebar", m.mode() == AppMode::library);

    title("menu.play", m.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    title("menu.mute", m.isMuted() ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    title("menu.captions",
          m.showCaptions() ? QStringLiteral("Hide Captions") : QStringLiteral("Show Captions"));
    title("menu.bookmark",
          m.bookmarkHere() ? QStringLiteral("Remove Bookmark") : QStringLiteral("Add Bookmark"));
    title("menu.chapterEnd", m.pauseAtChapterEnd() ? QStringLiteral("Don’t Pause at Chapter End")
                                                   : QStringLiteral("Pause at Chapter End"));
    title("menu.sponsors", m.sponsorSkip() ? QStringLiteral("Stop Skipping Sponsors")
                                           : QStringLiteral("Skip Sponsors"));
    title("menu.fullScreen",
          m.isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Full Screen"));

    for (const char* name :
         {"menu.play", "menu.back10", "menu.forward10", "menu.back60", "menu.forward60",
          "menu.previousChapter", "menu.nextChapter", "menu.slower", "menu.faster",
          "menu.normalSpeed", "menu.mute", "menu.captions", "menu.bookmark", "menu.chapterEnd"})
        enable(name, loaded);
    enable("menu.sponsors", loaded && m.meta()->isYouTube());
}

} // namespace orvane
