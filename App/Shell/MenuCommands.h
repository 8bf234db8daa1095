// The menu bar of the main window: the application menu (About, Check for
// Updates…, Settings…, Quit Orvane), File, View, Playback and Help. Titles
// and enabled states follow the player model, the library and the sidebar
// preference. The Playback menu shows its plain keys after a tab but never
// registers them: the key monitor alone acts on plain keys.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace orvane {

class Defaults;
class Library;
class PlayerModel;
class UpdateGate;

// What the menus call outside the two models. A command the model does not
// offer in this build is left empty, and its item stays disabled.
struct MenuHooks {
    std::function<void()> showAbout;
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void()> showAddVideos;
    std::function<void()> openFromClipboard;
    std::function<void()> toggleSave;
    // The text "Copy Diagnostics" puts on the clipboard.
    std::function<QString()> diagnostics;
};

class MenuCommands : public QObject {
    Q_OBJECT
public:
    static constexpr const char* sidebarKey = "showSidebar";

    MenuCommands(QMenuBar& bar, PlayerModel& model, Library& library, Defaults& defaults,
                 const UpdateGate& updates, MenuHooks hooks, QObject* parent = nullptr);

    // The item of that objectName ("menu.play", "menu.save", …); none when
    // there is no such item.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // Titles and enabled states from the models now.
    void refresh();

private:
    QAction* add(QMenu* menu, const char* name, const QString& title, std::function<void()> run,
                 const QKeySequence& shortcut = {});
    // An item of the Playback menu: its key shown after a tab, not registered.
    QAction* addShown(QMenu* menu, const char* name, const QString& title, const QString& key,
                      std::function<void()> run);
    void setShownTitle(QAction* action, const QString& title);
    void build(QMenuBar& bar);
    void copyDiagnostics();

    PlayerModel& model_;
    Library& library_;
    Defaults& defaults_;
    const UpdateGate& updates_;
    MenuHooks hooks_;
    QPointer<QWidget> window_; // the menu bar's window, which also holds the shortcuts
    std::map<QString, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    std::map<QAction*, QString> shownKeys_;
};

} // namespace orvane
