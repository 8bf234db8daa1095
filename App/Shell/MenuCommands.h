// The main window's menus, as a window that draws its own title bar offers
// them on this desktop: one primary menu, opened from the title-bar row's
// menu button or with F10, holding the application menu (About, Check for
// Updates…, Settings…, Quit Orvane), File, View, Playback and Help. Titles
// and enabled states follow the player model, the library and the sidebar
// preference. Every shortcut is an action of the window, so it works while
// the menu is closed and in full screen. The Playback menu shows its plain
// keys after a tab but never registers them: the key monitor alone acts on
// plain keys.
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
class QToolButton;

namespace orvane {

class Defaults;
class Library;
class PlayerModel;
class UpdateGate;
enum class WindowActionId;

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
    static constexpr Qt::Key openKey = Qt::Key_F10; // opens the primary menu

    MenuCommands(QWidget& window, PlayerModel& model, Library& library, Defaults& defaults,
                 const UpdateGate& updates, MenuHooks hooks, QObject* parent = nullptr);

    // The menu the menu button opens: one submenu per menu, in order.
    QMenu* primaryMenu() const { return primary_; }
    // Makes button the one that opens the primary menu (the title-bar
    // row's); F10 opens it there while the button shows.
    void attachButton(QToolButton& button);
    // Opens the primary menu as F10 does: under the menu button, or at the
    // window's top trailing corner while the button is hidden (full screen).
    void openPrimaryMenu();

    // The item of that objectName ("menu.play", "menu.save", …); none when
    // there is no such item.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // Titles and enabled states from the models now.
    void refresh();

private:
    // An item doing the table's action: its title, and its shortcuts bound
    // on the window or its plain keys shown after a tab.
    QAction* add(QMenu* menu, const char* name, WindowActionId id, std::function<void()> run);
    // The item shows that state of its action now (Play or Pause, …).
    void setShown(const char* name, WindowActionId id);
    void build();
    void copyDiagnostics();

    PlayerModel& model_;
    Library& library_;
    Defaults& defaults_;
    const UpdateGate& updates_;
    MenuHooks hooks_;
    QWidget& window_; // holds every shortcut
    QMenu* primary_;
    QPointer<QToolButton> button_;
    std::map<QString, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    bool selectFirstOnShow_ = false;
};

} // namespace orvane
