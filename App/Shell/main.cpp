// Entry of the application: copies the command line, creates the
// application object and Orvane's models, shows the main window and runs
// the main loop until the application quits.
#include "Shell/OrvaneApp.h"
#include "Shell/QuitSignals.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[]) {
    // A write to a pipe or socket whose reader has gone (the HTTP client
    // streaming into a pipe, a child's stdin, a closed stderr) must fail with
    // EPIPE, which every writer handles, not end the application. Set before
    // anything starts a thread or writes.
    std::signal(SIGPIPE, SIG_IGN);
    // Before QApplication, which takes the options it understands out of argv.
    orvane::LaunchArguments arguments = orvane::LaunchArguments::copy(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.orvane.app"));
    orvane::QuitSignals quitSignals;

    orvane::OrvaneAppSetup setup;
    setup.arguments = std::move(arguments);
    orvane::OrvaneApp orvane(std::move(setup));
    orvane.showMainWindow();
    return QApplication::exec();
}
