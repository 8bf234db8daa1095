// The desktop session's small services: the clipboard's text, the alert
// sound and showing a file in the file manager. Each one does nothing when
// the process has no display or no session bus.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace orvane::Desktop {

// The clipboard's plain text; empty without a GUI application.
QString clipboardText();

// The system alert sound; silent without a widget application.
void beep();

// Shows the file selected in the file manager (FileManager1 ShowItems),
// else opens the folder it is in. Does nothing without a session bus.
void reveal(const QString& path);
void reveal(const QString& path, QDBusConnection bus);

} // namespace orvane::Desktop
