// The application: the one Library and PlayerModel of the process, the
// engine started before any window, the main window with its menus, the
// start-up sequence when that window first comes on screen (key monitor,
// update and channel checks, at most one start mode), the due update check
// on every later showing, the window kept across an update's relaunch, and
// the terminate
// handler that saves the position and stops the engine however the
// application quits.
#pragma once

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/MainWindow.h"
#include "Shell/MenuCommands.h"
#include "Shell/StartModes.h"
#include "Shell/UpdateGate.h"
#include "Shell/ViewEnvironment.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace orvane {

class DownloadJob;
class Downloads;

class AfterFirstFrame;
class AppearanceFollower;
class Clock;
class DesktopSettings;
class Engine;
class Library;
class MainWindow;
class NowPlaying;
class Player;
class SettingsWindowHost;
class VideoSurface;

struct OrvaneAppSetup {
    LaunchArguments arguments;
    EnvironmentLookup environment = processEnvironment();
    // The application's own where none is given: the library in the
    // per-user folder, libmpv, Engine::shared(), the standard defaults.
    std::unique_ptr<Library> library;
    std::unique_ptr<Player> player;
    PlayerModelSetup model;
    const DesktopSettings* desktop = nullptr;
    // The running bundle's identifier from its Info.json when none.
    std::optional<QString> bundleIdentifier;
    // Publish Now Playing and take the desktop's media controls.
    bool mediaControls = true;
    // Where the desktop's Settings portal is asked for the colour scheme;
    // the session bus when none.
    std::optional<QDBusConnection> desktopBus;
};

class OrvaneApp : public QObject {
    Q_OBJECT
public:
    explicit OrvaneApp(OrvaneAppSetup setup);
    ~OrvaneApp() override;

    Library& library() const { return *library_; }
    PlayerModel& model() const { return *model_; }
    Engine& engine() const { return engine_; }
    Defaults& defaults() const { return defaults_; }
    Downloads& downloads() const { return *downloads_; }
    Clock& clock() const { return clock_; }
    AppearanceFollower& appearance() const { return *appearance_; }
    const QStringList& arguments() const { return arguments_; }

    // Where later subsystems register: the test modes' runners, the
    // updater's checks, the settings window's factory and the menu commands
    // of the model. Set before showMainWindow().
    StartModeRunners& startModes() { return startModes_; }
    UpdateGate& updates() { return updates_; }
    SettingsWindowHost& settings() const { return *settings_; }
    MenuHooks& menuHooks() { return menuHooks_; }
    // The periodic checks of followed channels, started with the updates.
    std::function<void()> startChannelChecks;
    // Gets the player ready for its first video, once, when the window first
    // turns to the player or an open starts; nothing before.
    std::function<void()> preparePlayer;

    // The link given on the command line, if any.
    std::optional<QString> linkArgument() const;

    // Makes the main window on first use and shows it.
    void showMainWindow();
    // Another launch asked for Orvane: the window comes to the front and
    // opens link, as a link on the command line would be opened.
    void activate(const std::optional<QString>& link);
    MainWindow* mainWindow() const { return window_; }
    MenuCommands* menus() const { return menus_; }

    // How often the start-up sequence ran (once per process at most).
    int startUpRuns() const { return startUpRuns_; }

signals:
    void startUpFinished();

private:
    void windowAppeared();
    void playerAskedFor();
    void startUp();
    // Starts what runs behind the window: the engine, the quarantine check
    // of the transcoding helper and the engine's update schedule. Once.
    void startBackground();
    void terminate();

    QStringList arguments_;
    EnvironmentLookup environment_;
    std::unique_ptr<Library> library_;
    Engine& engine_;
    Defaults& defaults_;
    const DesktopSettings& desktop_;
    Clock& clock_;
    // The manager outlives the model that queues into it.
    std::shared_ptr<DownloadJob> downloadJob_;
    std::unique_ptr<Downloads> downloads_;
    std::unique_ptr<PlayerModel> model_;
    std::unique_ptr<ViewEnvironment> views_; // the main window's views are made from it
    // The window's one video picture; the screens that show it borrow it.
    std::unique_ptr<VideoSurface> videoSurface_;
    StartModeRunners startModes_;
    UpdateGate updates_;
    std::unique_ptr<SettingsWindowHost> settings_;
    MenuHooks menuHooks_;
    std::unique_ptr<NowPlaying> nowPlaying_;
    AppearanceFollower* appearance_ = nullptr;
    bool mediaControls_ = true;
    std::unique_ptr<AfterFirstFrame> afterFirstFrame_;
    bool backgroundStarted_ = false;
    bool playerPrepared_ = false;
    QPointer<MainWindow> window_;
    QPointer<MenuCommands> menus_;
    // The window brought back after a quit that kept it, while it reopens.
    std::optional<QCoro::Task<>> restoring_;
    int startUpRuns_ = 0;
    bool terminated_ = false;
};

} // namespace orvane
