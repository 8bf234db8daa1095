// The reference of StartUpBenchmark: a bare Qt window that, when it is first
// shown, takes a bus name as the application takes its MPRIS name, and then
// waits to be stopped. With --opengl the window is made for OpenGL, as the
// application's is, by a hidden OpenGL widget inside it.
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QDBusConnection>
#include <QShowEvent>
#include <QWidget>
#include <csignal>

namespace {

class BareWindow : public QWidget {
protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (event->spontaneous() || registered_)
            return;
        registered_ = true;
        QDBusConnection::sessionBus().registerObject(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     this);
        QDBusConnection::sessionBus().registerService(
            QStringLiteral("org.mpris.MediaPlayer2.barewindow"));
    }

private:
    bool registered_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    BareWindow window;
    window.resize(1440, 880);
    // As the application: never on the offscreen platform, else only where
    // OpenGL can draw at all.
    QOpenGLContext probe;
    if (QCoreApplication::arguments().contains(QStringLiteral("--opengl")) &&
        QGuiApplication::platformName() != QLatin1String("offscreen") && probe.create()) {
        auto* openGL = new QOpenGLWidget(&window);
        openGL->setFixedSize(1, 1);
        openGL->hide();
    }
    window.show();
    return QApplication::exec();
}
