// Entry of the application: copies the command line, creates the
// application object and Orvane's models, shows the main window and runs
// the main loop until the application quits.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Places/Places.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Resolver/Engine.h"
#include "SelfTest/SelfTestRoot.h"
#include "Shell/AppIcon.h"
#include "SelfTest/SelfTestRun.h"
#include "Root/OrvaneApp.h"
#include "Shell/OrvaneStyle.h"
#include "Shell/QuitSignals.h"
#include "Shell/Updates.h"
#include "Sync/Sync.h"
#include "UITest/AnchorRegistry.h"
#include "UITest/UITestRun.h"
#include "UITest/UITour.h"

#include <QApplication>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
    // malloc raises its threshold for mapping large blocks each time one
    // such block is freed (the library file's parse frees tens of
    // megabytes, the graphics driver several), and from then on blocks of
    // megabytes come from the heap, where their room stays with the process
    // after they are freed. A fixed threshold gives every large block back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // A write to a pipe or socket whose reader has gone (the HTTP client
    // streaming into a pipe, a child's stdin, a closed stderr) must fail with
    // EPIPE, which every writer handles, not end the application. Set before
    // anything starts a thread or writes.
    std::signal(SIGPIPE, SIG_IGN);
    // Before QApplication, which takes the options it understands out of argv.
    orvane::LaunchArguments arguments = orvane::LaunchArguments::copy(argc, argv);
    // A self-test changes the library, its rules and downloads: it works in a
    // fresh data root, set up before Qt or any place reads the environment,
    // and never runs on the user's own places.
    // Only a test run may take its resolver engine, the sync engine its
    // thumbnails, or its updates from a feed on this machine, from outside.
    if (!orvane::startRequests::isTestMode(arguments.all, orvane::processEnvironment())) {
        ::unsetenv(orvane::Engine::testFolderVariable);
        ::unsetenv(orvane::Sync::thumbnailBaseVariable);
        ::unsetenv(orvane::Updates::testFeedVariable);
    }
    std::optional<QString> selfTestRoot;
    if (orvane::SelfTestRoot::requested(arguments.all, orvane::processEnvironment())) {
        QString error;
        selfTestRoot = orvane::SelfTestRoot::prepare(
            orvane::processEnvironment(), orvane::SelfTestRoot::processSetEnvironment(), &error);
        if (!selfTestRoot) {
            std::fprintf(stderr, "orvane: no self-test data folder: %s\n",
                         error.toLocal8Bit().constData());
            return 1;
        }
    }

    // Qt takes the first thread that uses its objects for the main thread,
    // and delivers the application's event filters only to objects there.
    // The early read below is a worker that uses them (QFile): this thread
    // claims the part first, however soon the worker runs.
    (void)QThread::currentThread();

    // The library's file is read and decoded while Qt and the window start;
    // a second launch waits for the read before it ends, and uses nothing.
    const std::shared_ptr<orvane::Library::EarlyRead> earlyLibrary =
        orvane::Library::readEarly(orvane::Places::applicationSupportPath());

    QApplication app(argc, argv);
    QApplication::setStyle(new orvane::OrvaneStyle);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.orvane.app"));
    QApplication::setWindowIcon(orvane::AppIcon::load());
    orvane::QuitSignals quitSignals;

    // One Orvane per user: a second launch hands its link to the first and
    // ends before it reads or writes any file. The test modes work in data
    // folders of their own and do not count.
    std::unique_ptr<orvane::SingleInstance> instance;
    if (!orvane::startRequests::isTestMode(arguments.all, orvane::processEnvironment())) {
        instance = orvane::SingleInstance::claimForSession();
        if (!instance->isPrimary())
            return orvane::SingleInstance::secondLaunch(
                *instance, orvane::startRequests::linkArgument(arguments.all));
    }

    // A link given at launch waits on the engine first: its interpreter
    // and yt-dlp load while the library is read and the window is made.
    if (orvane::startRequests::first(arguments.all, orvane::processEnvironment()))
        orvane::Engine::shared().start();

    const QStringList setupArguments = arguments.all;
    orvane::OrvaneAppSetup setup;
    setup.arguments = std::move(arguments);
    setup.library = std::make_unique<orvane::Library>(
        orvane::Library::dir(), orvane::Clock::system(), nullptr, earlyLibrary);
    orvane::OrvaneApp orvane(std::move(setup));
    if (selfTestRoot) {
        orvane::Log::info(orvane::SelfTestRoot::logLine(*selfTestRoot));
        orvane::SelfTestServices services;
        services.downloads = &orvane.downloads();
        services.engine = &orvane.engine();
        services.clock = &orvane.clock();
        orvane.startModes().add(orvane::StartMode::selfTest, orvane::SelfTest::runner(services));
    }
    // The UI test aims at controls by test identifier: they are registered
    // from the first window on, and only in a UI test run.
    if (orvane::UITest::AnchorRegistry::installIfRequested(setupArguments)) {
        orvane::UITestServices services;
        services.downloads = &orvane.downloads();
        orvane.startModes().add(orvane::StartMode::uiTest, orvane::UITest::runner(services));
    }
    {
        orvane::TourContext tour;
        tour.arguments = orvane.arguments();
        tour.clock = &orvane.clock();
        tour.defaults = &orvane.defaults();
        orvane.startModes().add(orvane::StartMode::uiTour, orvane::UITour::runner(tour));
    }
    if (instance)
        QObject::connect(instance.get(), &orvane::SingleInstance::activationRequested, &orvane,
                         &orvane::OrvaneApp::activate);
    orvane.showMainWindow();
    return QApplication::exec();
}
