#include "Root/OrvaneApp.h"

#include "Browse/BrowseViews.h"
#include "Collect/AddVideosSheet.h"
#include "Collect/CollectViews.h"
#include "Collect/SaveViews.h"
#include "Downloads/DownloadJob.h"
#include "Downloads/Downloads.h"
#include "Downloads/HelperQuarantine.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/HardwareDecode/VideoDecodeProbe.h"
#include "Player/KeyMonitor.h"
#include "Player/MpvLibrary.h"
#include "Player/MpvPlayer.h"
#include "Player/NowPlaying.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/TimelineViews.h"
#include "PlayerScreen/VideoSurface.h"
#include "PlayerScreen/VideoSurfaceProbe.h"
#include "Resolver/Diagnostics.h"
#include "Resolver/Engine.h"
#include "Root/AfterFirstFrame.h"
#include "Shell/AboutPanel.h"
#include "Shell/Appearance.h"
#include "Shell/ContentView.h"
#include "Shell/FullScreenObserver.h"
#include "Shell/MainWindow.h"
#include "Shell/SettingsWindow.h"
#include "Shell/SettingsWindowHost.h"
#include "Shell/TitlebarRow.h"
#include "Shell/Updates.h"
#include "Shell/WindowRestoration.h"
#include "Sync/Sync.h"
#include "Sync/SyncViews.h"
#include "Tavrel/TitlebarStrip.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QtConcurrent>
#include <memory>

namespace orvane {

OrvaneApp::OrvaneApp(OrvaneAppSetup setup)
    : arguments_(std::move(setup.arguments.all)), environment_(std::move(setup.environment)),
      library_(setup.library ? std::move(setup.library) : std::make_unique<Library>()),
      engine_(setup.model.engine ? *setup.model.engine : Engine::shared()),
      defaults_(setup.model.defaults ? *setup.model.defaults : Defaults::standard()),
      desktop_(setup.desktop ? *setup.desktop : DesktopSettings::system()),
      clock_(setup.model.clock ? *setup.model.clock : Clock::system()),
      updates_(
          UpdateGate::enabledFor(setup.bundleIdentifier.value_or(UpdateGate::bundleIdentifier()),
                                 arguments_, environment_)),
      settings_(std::make_unique<SettingsWindowHost>()) {
    // A link or a test mode given at launch needs the engine for its first
    // step: its interpreter and yt-dlp load while the models and the window
    // are made, rather than after the window's first frame.
    if (startRequests::first(arguments_, environment_))
        engine_.start();
    // The download manager is made before the model that queues into it.
    DownloadJob::Options jobOptions;
    jobOptions.engine = &engine_;
    downloadJob_ = DownloadJob::create(jobOptions);
    downloads_ = std::make_unique<Downloads>(*library_, clock_, downloadJob_->seam());
    downloadJob_->attach(*downloads_);
    if (!setup.model.downloads)
        setup.model.downloads = downloads_.get();

    std::unique_ptr<Player> player =
        setup.player ? std::move(setup.player) : std::make_unique<MpvPlayer>();
    // libmpv and the FFmpeg it links are loaded only for the first video,
    // on a worker from the moment one is asked for: while it is resolved,
    // and mostly before a stored one starts.
    if (dynamic_cast<MpvPlayer*>(player.get()))
        preparePlayer = [] {
            (void)QtConcurrent::run([] {
                try {
                    MpvLibrary::load();
                } catch (const std::exception& error) {
                    Log::error(QStringLiteral("player: ") + QString::fromUtf8(error.what()));
                }
            });
        };
    model_ = std::make_unique<PlayerModel>(*library_, std::move(player), std::move(setup.model));
    connect(model_.get(), &PlayerModel::windowChanged, this, &OrvaneApp::playerAskedFor);
    connect(model_.get(), &PlayerModel::statusChanged, this, &OrvaneApp::playerAskedFor);
    // An empty library after a file that could not be read must not look
    // like lost videos: the banner says where the file went.
    if (const auto& kept = library_->keptAside())
        model_->setError(Library::keptAsideMessage(*kept));
    // A write that fails is said once, with its reason; the banner goes
    // once writing works again, unless it says something else by then.
    auto saveFailureShown = std::make_shared<QString>();
    connect(library_.get(), &Library::saveFailed, model_.get(),
            [model = model_.get(), saveFailureShown](const QString& message) {
                *saveFailureShown = message;
                model->setError(message);
            });
    connect(library_.get(), &Library::savedAgain, model_.get(),
            [model = model_.get(), saveFailureShown] {
                if (model->error() == *saveFailureShown)
                    model->setError(std::nullopt);
            });
    // Device sync polls its folder for the life of the application; the
    // folder may not exist yet, which it notices on every poll.
    SyncSetup syncSetup;
    syncSetup.clock = &clock_;
    syncSetup.defaults = &defaults_;
    syncSetup.engine = &engine_;
    model_->adoptSync(std::make_unique<Sync>(
        *library_, *downloads_,
        sync::SyncFolder::macDefault(
            QDir::homePath().toStdString(),
            defaults_.get<QString>(QString::fromLatin1(Sync::chosenFolderKey), {}).toStdString()),
        syncSetup));
    mediaControls_ = setup.mediaControls;
    // The desktop's light or dark, from the first window on and live.
    appearance_ = new AppearanceFollower(
        desktop_, setup.desktopBus.value_or(QDBusConnection::sessionBus()), this);

    menuHooks_.showAbout = [this] {
        AboutPanel::show(window_);
    };
    settings_->setFactory([this]() -> QWidget* {
        // The engine outlives every window: the pointer owns nothing.
        return new SettingsWindow(std::shared_ptr<Engine>(std::shared_ptr<Engine>(), &engine_),
                                  defaults_);
    });
    menuHooks_.openSettings = [this] {
        settings_->open();
    };
    menuHooks_.showAddVideos = [this] {
        model_->showAddVideos();
    };
    menuHooks_.openFromClipboard = [this] {
        model_->openFromClipboard();
    };
    menuHooks_.toggleSave = [this] {
        model_->toggleSave();
    };
    startChannelChecks = [this] {
        model_->startChannelChecks();
    };
    updates_.checkIfDue = [] {
        Updates::startDueCheck();
    };
    updates_.checkNow = [] {
        // Posted: the check shows its outcome in a modal loop of its own.
        QTimer::singleShot(0, qApp, [] { Updates::checkForUpdatesNow(); });
    };
    menuHooks_.quit = [] {
        QCoreApplication::quit();
    };
    menuHooks_.diagnostics = [this] {
        return Diagnostics::text(engine_);
    };

    // Every way out of the application passes here: the Quit item, closing
    // the main window, a quit signal, the updater's relaunch.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &OrvaneApp::terminate);
}

OrvaneApp::~OrvaneApp() {
    terminate();
    delete window_.data();
}

std::optional<QString> OrvaneApp::linkArgument() const {
    return startRequests::linkArgument(arguments_);
}

void OrvaneApp::showMainWindow() {
    if (!window_) {
        window_ = new MainWindow(defaults_, desktop_);
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        menus_ = new MenuCommands(*window_, *model_, *library_, defaults_, updates_, menuHooks_,
                                  window_);
        model_->setWindow(window_);
        // The content view follows the window's full screen into the model
        // and hides the strip there.
        views_ = std::make_unique<ViewEnvironment>(*model_, *library_, clock_, defaults_,
                                                   downloads_.get());
        BrowseViews::install(*views_);
        PanelViews::install(*views_);
        CollectViews::install(*views_);
        SyncViews::install(*views_);
        TimelineViews::install(*views_);
        SaveViews::install(*views_);
        views_->reduceMotion = [desktop = &desktop_] {
            return !desktop->animationsEnabled();
        };
        views_->updatesEnabled = updates_.enabled();
        // The banner watches the updater's checker, which exists only where
        // updating is on; elsewhere the slot stays the plain stand-in.
        if (updates_.enabled())
            views_->updateBanner = [](const ViewEnvironment& env, QWidget* parent) {
                return Updates::makeBannerSlot(parent->palette(),
                                               Updates::bannerTransition(env.reduceMotion), parent);
            };
        // The driver is asked after the first frame; the window is made for
        // what the last start learnt.
        const bool graphicsProcessor =
            VideoSurfaceProbe::remembered(defaults_) == VideoSurfaceProbe::Renderer::hardware;
        videoSurface_ = std::make_unique<VideoSurface>(
            *model_, graphicsProcessor ? VideoSurface::Rendering::openGL
                                       : VideoSurface::Rendering::software);
        if (videoSurface_->rendering() == VideoSurface::Rendering::openGL)
            window_->prepareForOpenGL();
        views_->videoSurface = videoSurface_.get();
        views_->engine = &engine_;
        views_->playerScreen = PlayerScreen::make;
        views_->addVideosSheet = AddVideosSheet::forEnvironment;
        views_->openSettings = [this] {
            settings_->open();
        };
        auto* content = new ContentView(*views_);
        TitlebarRow* row = content->releaseTitlebarRow();
        menus_->attachButton(*row->primaryMenuButton());
        window_->setTitlebarBar(row);
        window_->setContent(content);
        content->fullScreenObserver().setChrome({window_->titlebarStrip()});
        connect(window_, &MainWindow::appeared, this, &OrvaneApp::windowAppeared);
    }
    window_->show();
}

void OrvaneApp::activate(const std::optional<QString>& link) {
    showMainWindow();
    if (window_->isMinimized())
        window_->showNormal();
    window_->raise();
    window_->activateWindow();
    if (link)
        startModes_.start({StartMode::link, *link}, *model_);
}

void OrvaneApp::startBackground() {
    if (backgroundStarted_)
        return;
    backgroundStarted_ = true;
    // None of these can stop the start: a missing engine folder only means
    // no engine process and no update schedule. The quarantine check reads
    // the disk, so a worker makes it.
    engine_.start();
    // Loads the graphics driver on a thread of its own, long before the
    // first video's formats are chosen by its answer.
    PlatformHardwareDecode::startProbe();
    (void)QtConcurrent::run([] { HelperQuarantine::clear(); });
    engine_.scheduleUpdates();
    VideoSurfaceProbe::refreshLater(defaults_, this);
}

void OrvaneApp::playerAskedFor() {
    if (playerPrepared_ || (model_->mode() != AppMode::player && !model_->loading()))
        return;
    playerPrepared_ = true;
    if (preparePlayer)
        preparePlayer();
}

void OrvaneApp::windowAppeared() {
    if (startUpRuns_ == 0) {
        startUp();
        return;
    }
    // Every later showing asks again; the checker itself decides from the
    // time of the last check whether anything is fetched.
    if (updates_.enabled() && updates_.checkIfDue)
        updates_.checkIfDue();
}

void OrvaneApp::startUp() {
    // Once per process: a window shown again must not install a second key
    // monitor or start a mode or a link a second time.
    if (startUpRuns_ > 0)
        return;
    ++startUpRuns_;
    // The engine, the helper's quarantine and the update schedule wait for
    // the window's first frame; they are not shown, and a request that needs
    // the engine sooner starts it itself.
    if (window_)
        afterFirstFrame_ =
            std::make_unique<AfterFirstFrame>(*window_, [this] { startBackground(); });
    else
        startBackground();
    if (window_) {
        window_->raise();
        window_->activateWindow();
    }
    KeyMonitor& keys = model_->installKeyMonitor();
    if (menuHooks_.openFromClipboard)
        keys.setClipboardOpener(menuHooks_.openFromClipboard);
    // A window kept across the quit comes back, unless this start was asked
    // for something of its own (a link, a test mode).
    const auto request = startRequests::first(arguments_, environment_);
    if (auto kept = WindowRestoration::take(defaults_); kept && !request)
        restoring_.emplace(WindowRestoration::restore(*model_, std::move(*kept)));
    if (updates_.enabled() && updates_.checkIfDue)
        updates_.checkIfDue();
    if (updates_.enabled() && startChannelChecks)
        startChannelChecks();
    if (request) {
        // A start mode or a link works with the engine from its first step.
        startBackground();
        startModes_.start(*request, *model_);
    }
    // The desktop's media controls reach the application once its window is
    // shown: the name is taken last, which also tells a watcher it is up.
    if (mediaControls_ && !nowPlaying_)
        nowPlaying_ = std::make_unique<NowPlaying>(*model_);
    emit startUpFinished();
}

void OrvaneApp::terminate() {
    if (terminated_)
        return;
    terminated_ = true;
    if (window_)
        window_->saveFrame();
    WindowRestoration::record(defaults_, *model_);
    model_->persistPosition();
    engine_.stop();
}

} // namespace orvane
