/*
 * Keeps one cached colour scheme in step with the desktop's portal. The constructor queues
 * start(), which subscribes to the change signal before it asks for the current value, so that a
 * change between the two is not missed. The reply and the signal both go through schemeFrom(),
 * which unwraps the value, and then set(), which stores it and emits changed() only when it
 * differs.
 */
#include "Platform/Desktop/SettingsPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace orvane {

SettingsPortal::SettingsPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // From the event loop: a subscription made on a connection that has not
    // yet run through it is refused.
    QMetaObject::invokeMethod(this, &SettingsPortal::start, Qt::QueuedConnection);
}

void SettingsPortal::start() {
    subscribe();
    ask(QStringLiteral("ReadOne"));
}

void SettingsPortal::subscribe() {
    if (subscribed_)
        return;
    // A refused attempt leaves subscribed_ false, so a later call tries again; a successful one is
    // not repeated, which would deliver each change twice.
    subscribed_ = bus_.connect(QLatin1String(service), QLatin1String(path),
                               QLatin1String(interface), QStringLiteral("SettingChanged"), this,
                               SLOT(settingChanged(QString, QString, QDBusVariant)));
}

std::optional<ColorScheme> SettingsPortal::schemeFrom(const QVariant& value) {
    QVariant inner = value;
    // Read answers a variant inside a variant; a few levels are enough.
    for (int depth = 0; depth < 4; ++depth) {
        if (inner.userType() == qMetaTypeId<QDBusVariant>())
            inner = inner.value<QDBusVariant>().variant();
        else if (inner.userType() == qMetaTypeId<QDBusArgument>()) {
            // A value not yet demarshalled arrives as a QDBusArgument. Only one that holds a
            // variant can be unwrapped further; an array or a structure gives none.
            const QDBusArgument argument = inner.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                return std::nullopt;
            inner = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    // The type must match exactly, so a signed 1 gives none. A uint 1 inside two variants is
    // unwrapped in two passes, leaves the loop on the third and gives dark.
    if (inner.userType() != QMetaType::UInt)
        return std::nullopt;
    switch (inner.toUInt()) {
    case 0:
        return ColorScheme::noPreference;
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

void SettingsPortal::ask(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(service), QLatin1String(path), QLatin1String(interface), method);
    call << QLatin1String(appearanceNamespace) << QLatin1String(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) {
                // Deferred, because the watcher is still emitting the signal that runs this
                // lambda.
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    subscribe(); // in case the first attempt came too early
                    set(schemeFrom(reply.arguments().front()));
                    return;
                }
                // Portals before version 2 know only Read.
                if (method == QLatin1String("ReadOne") &&
                    reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                    ask(QStringLiteral("Read"));
            });
}

void SettingsPortal::settingChanged(const QString& group, const QString& key,
                                    const QDBusVariant& value) {
    if (group != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    set(schemeFrom(value.variant()));
}

void SettingsPortal::set(std::optional<ColorScheme> scheme) {
    // None equals none, so an unreadable value changes nothing while no scheme is known. After
    // dark it resets the scheme to none and is announced.
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    emit changed();
}

} // namespace orvane
