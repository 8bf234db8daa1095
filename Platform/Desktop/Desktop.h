// The desktop session's small services: the clipboard's text, the alert
// sound, showing a file in the file manager and whether the screen is locked. Each one does nothing when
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

// Whether the user's login session is locked, as logind says
// (org.freedesktop.login1, the caller's own session, LockedHint); false
// without a system bus or an answer within timeoutMs. Blocks for the call.
bool screenLocked(int timeoutMs = 1000);
bool screenLocked(QDBusConnection systemBus, int timeoutMs = 1000);

} // namespace orvane::Desktop
