/*
 * Reaches the desktop through Qt's application object and over D-Bus. The overloads without a bus
 * argument pass the session or system bus to the ones that do the work. reveal() returns at once
 * and deals with the answer later from the event loop, while screenLocked() waits for its answer.
 */
#include "Platform/Desktop/Desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace orvane::Desktop {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// The desktop's own opener, given the folder as an argument (no shell).
void openFolder(const QString& folder) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace

QString clipboardText() {
    // The cast is null for a console application and also when there is no application object at
    // all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return QGuiApplication::clipboard()->text();
}

void beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

void reveal(const QString& path) {
    reveal(path, QDBusConnection::sessionBus());
}

void reveal(const QString& path, QDBusConnection bus) {
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        fileManagerService, fileManagerPath, fileManagerService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // Captured by value below, because path is a reference that may be gone when the answer
    // arrives.
    const QString folder = QFileInfo(path).absolutePath();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder(folder);
                         // The watcher has no parent, so it must free itself, and not directly,
                         // since it is still emitting finished here.
                         finished->deleteLater();
                     });
}

bool screenLocked(int timeoutMs) {
    return screenLocked(QDBusConnection::systemBus(), timeoutMs);
}

bool screenLocked(QDBusConnection systemBus, int timeoutMs) {
    if (!systemBus.isConnected())
        return false;
    // "auto" is the session of the calling process.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QDBusMessage reply = systemBus.call(call, QDBus::Block, timeoutMs);
    // A timeout arrives here as an error message and counts as unlocked.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    // The type is checked first because toBool() would also turn a number or a string into true.
    return value.userType() == QMetaType::Bool && value.toBool();
}

} // namespace orvane::Desktop
