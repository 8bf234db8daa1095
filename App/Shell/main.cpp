// Entry of the application: creates the application object and the main
// window. The window's content grows as the subsystems land.
#include <QApplication>
#include <QMainWindow>
#include <csignal>

int main(int argc, char* argv[]) {
    // A write to a pipe or socket whose reader has gone (the HTTP client
    // streaming into a pipe, a child's stdin, a closed stderr) must fail with
    // EPIPE, which every writer handles, not end the application. Set before
    // anything starts a thread or writes.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.orvane.app"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvane"));
    window.resize(1100, 700);
    window.show();
    return QApplication::exec();
}
