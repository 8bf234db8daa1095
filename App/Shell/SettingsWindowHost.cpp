/*
 * Makes a window on the first open and shows the same one again on later opens.
 */
#include "Shell/SettingsWindowHost.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

SettingsWindowHost::SettingsWindowHost(QObject* parent) : QObject(parent) {}

// The QPointer is null if the window has already been destroyed elsewhere, and deleting null does
// nothing.
SettingsWindowHost::~SettingsWindowHost() {
    delete window_.data();
}

QWidget* SettingsWindowHost::makeStandIn() {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("settings"));
    window->setWindowTitle(QObject::tr("Settings"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QObject::tr("Settings")), 0, Qt::AlignCenter);
    window->resize(560, 400);
    return window;
}

void SettingsWindowHost::open() {
    // A factory set while a window exists is used only once that window is gone.
    if (!window_) {
        window_ = factory_ ? factory_() : makeStandIn();
        // A separate window: closing it hides it, it is not a reason to quit.
        window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace orvane
