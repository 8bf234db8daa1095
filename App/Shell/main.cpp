// Entry of the application: creates the application object and the main
// window. The window's content grows as the subsystems land.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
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
