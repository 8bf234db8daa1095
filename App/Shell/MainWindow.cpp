#include "Shell/MainWindow.h"

#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Tavrel/TitlebarStrip.h"
#include "Tavrel/TitlebarTitle.h"
#include "Tavrel/WindowConfigurator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane {

MainWindow::MainWindow(Defaults& defaults, const DesktopSettings& desktop, QWidget* parent)
    : QMainWindow(parent), defaults_(defaults) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Orvane"));
    WindowConfigurator::configure(this);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("main.body"));
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip_ = new TitlebarStrip(TitlebarSize::large, TitlebarBackground::titlebar(), true, desktop,
                               body_);
    layout->addWidget(strip_);
    setCentralWidget(body_);
    setTitlebarBar(new TitlebarTitle(QStringLiteral("Orvane")));
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("main.placeholder"));
    setContent(placeholder);

    body_->setMinimumSize(minimumContentSize);
    restoreFrame();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Controls take the focus from Tab alone. A click anywhere in the window
    // that lands on nothing taking the focus from a click hands the keyboard
    // back to the content, so plain keys go to the player again and Space
    // no longer presses the control Tab reached before.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && content_) {
        auto* target = static_cast<QWidget*>(watched);
        const QWidget* focus = focusWidget();
        const auto clickFocus = [](const QWidget* widget) {
            return (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus;
        };
        if (target->window() == this && focus && focus != content_.data() && !clickFocus(focus) &&
            !clickFocus(target))
            content_->setFocus(Qt::MouseFocusReason);
    }
    return QMainWindow::eventFilter(watched, event);
}

QRect MainWindow::defaultGeometry(const QRect& available) {
    QSize size = defaultSize.boundedTo(available.size()).expandedTo(minimumContentSize);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    return frame;
}

void MainWindow::setTitlebarBar(QWidget* bar) {
    strip_->setBar(bar);
}

void MainWindow::setContent(QWidget* content) {
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    if (content_)
        delete content_.data();
    content_ = content;
    if (content)
        layout->addWidget(content, 1);
}

void MainWindow::prepareForOpenGL() {
    if (glAnchor_)
        return;
    // Qt makes a window for OpenGL when an OpenGL child is there when the
    // window is made; a hidden one never draws or makes a context.
    glAnchor_ = new QOpenGLWidget(body_);
    glAnchor_->setObjectName(QStringLiteral("main.openGL"));
    glAnchor_->setFixedSize(1, 1);
    glAnchor_->hide();
}

void MainWindow::restoreFrame() {
    const QString saved = defaults_.get<QString>(QString::fromLatin1(geometryKey), QString());
    if (!saved.isEmpty() && restoreGeometry(QByteArray::fromBase64(saved.toLatin1()))) {
        // The frame comes back, full screen never does: a window that quit in
        // full screen starts windowed at the size it had before, with its menus.
        if (windowState() & Qt::WindowFullScreen)
            setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
    }
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 880);
    setGeometry(defaultGeometry(available));
}

void MainWindow::saveFrame() {
    defaults_.set(QString::fromLatin1(geometryKey), QString::fromLatin1(saveGeometry().toBase64()));
}

void MainWindow::showEvent(QShowEvent* event) {
    // Without a focus of its own the window would hand the keyboard to the
    // first control that takes it (the title bar's link field): the content
    // holds it, so plain keys reach the player's key handling.
    if (!focusWidget() && content_)
        content_->setFocus(Qt::OtherFocusReason);
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit appeared();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
    // The whole application ends with its main window, also while another
    // window (settings, a sheet) is open.
    if (event->isAccepted())
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit windowStateChanged(windowState());
}

} // namespace orvane
