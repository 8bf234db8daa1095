/*
 * Puts the player on the bus and tells clients what changed. The constructor attaches the two
 * adaptors and registers the object and then the name; publish() stores the latest info, compares
 * it with the one before and sends the differences in one PropertiesChanged signal. Without a
 * successful registration the info is still stored, but no signal is sent.
 */
#include "Platform/Desktop/MprisService.h"

#include "Platform/Desktop/MprisAdaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <cmath>

namespace orvane {
namespace {

constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

// Seconds to the whole microseconds of MPRIS: 1.5 gives 1500000. NaN and infinity give 0, because
// rounding them to an integer has no defined result.
qlonglong toMicroseconds(double seconds) {
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

} // namespace

MprisService::MprisService(RemoteCommands commands, QDBusConnection connection, QObject* parent)
    : QObject(parent), commands_(std::move(commands)), connection_(std::move(connection)) {
    if (!connection_.isConnected())
        return;
    // The adaptors come first so that the interfaces are there as soon as the object can be
    // called. Both are children of this object and are deleted with it.
    new MprisRootAdaptor(this, *this);
    new MprisPlayerAdaptor(this, *this);
    if (!connection_.registerObject(QString::fromLatin1(objectPath), this))
        return;
    // The name is claimed last, so a client that sees it appear finds the object in place. If the
    // name cannot be had, the object is taken off the bus again and registered_ is not set.
    if (!connection_.registerService(QString::fromLatin1(serviceName))) {
        connection_.unregisterObject(QString::fromLatin1(objectPath));
        return;
    }
    registered_ = true;
}

MprisService::~MprisService() {
    if (!registered_)
        return;
    // The reverse of the constructor: the name goes first, so clients stop finding the player
    // before its object disappears.
    connection_.unregisterService(QString::fromLatin1(serviceName));
    connection_.unregisterObject(QString::fromLatin1(objectPath));
}

// An object path allows only letters, digits and underscores between its slashes, so the id is
// written as hex: "a-b" becomes "/app/orvane/track/t612d62". The leading "t" keeps the last part
// from being empty when the id is.
QString MprisService::trackPath(const QString& id) {
    return QStringLiteral("/app/orvane/track/t") + QString::fromLatin1(id.toUtf8().toHex());
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    // With no info the map still carries a track id, the path MPRIS reserves for "no track".
    if (!info_) {
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(noTrack))));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(info_->trackId)));
    map.insert(QStringLiteral("mpris:length"), toMicroseconds(info_->duration));
    map.insert(QStringLiteral("xesam:title"), info_->title);
    // A list even for a single artist, because xesam:artist is defined as a list of strings.
    map.insert(QStringLiteral("xesam:artist"), QStringList{info_->artist});
    return map;
}

QString MprisService::playbackStatus() const {
    if (!info_)
        return QStringLiteral("Stopped");
    return info_->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void MprisService::publish(const NowPlayingInfo& info) {
    // Copied before info_ is replaced. The new info must be in place before the comparisons, since
    // metadata() and playbackStatus() read info_ and would otherwise announce the old values. A
    // change of elapsed alone announces nothing.
    const std::optional<NowPlayingInfo> before = info_;
    info_ = info;
    QVariantMap changed;
    if (!before || before->title != info.title || before->artist != info.artist ||
        before->duration != info.duration || before->trackId != info.trackId)
        changed.insert(QStringLiteral("Metadata"), metadata());
    // The Can... values really change only with the first info, when hasTrack() turns true; on a
    // later play or pause they are sent again unchanged.
    if (!before || before->playing != info.playing) {
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
        changed.insert(QStringLiteral("CanPlay"), true);
        changed.insert(QStringLiteral("CanPause"), true);
        changed.insert(QStringLiteral("CanSeek"), true);
        changed.insert(QStringLiteral("CanGoNext"), true);
        changed.insert(QStringLiteral("CanGoPrevious"), true);
    }
    // Compares the rates as clients see them through rate(). Pausing at 1.5 with a default rate of
    // 1 announces Rate 1, although neither field of the info changed.
    const double rateBefore = before ? (before->playing ? before->rate : before->defaultRate) : 1;
    const double rateNow = info.playing ? info.rate : info.defaultRate;
    if (rateBefore != rateNow)
        changed.insert(QStringLiteral("Rate"), rateNow);
    if (!before || before->volume != info.volume)
        changed.insert(QStringLiteral("Volume"), info.volume);
    if (!changed.isEmpty())
        announce(QString::fromLatin1(playerInterface), changed);
}

// For jumps in the position, which clients cannot work out from the rate and the time passed.
void MprisService::seeked(double position) {
    if (!registered_)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                   QString::fromLatin1(playerInterface), QStringLiteral("Seeked"));
    signal << toMicroseconds(position);
    connection_.send(signal);
}

void MprisService::announce(const QString& interface, const QVariantMap& changed) {
    if (!registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The empty list at the end would name properties that changed without a value being sent;
    // here the values are always included.
    signal << interface << changed << QStringList();
    connection_.send(signal);
}

} // namespace orvane
