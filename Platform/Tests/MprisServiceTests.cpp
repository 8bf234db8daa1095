/*
 * Drives an MprisService over a real D-Bus session bus and checks both directions: bus calls that
 * must end in RemoteCommands callbacks, and published state that must come back as properties and
 * signals. Client is the far end, on a second named connection in the same process, and signals
 * reach its slots only while waitFor turns the event loop. recording() supplies callbacks that
 * write into a Recorded, and info() supplies the state to publish. Tests with a Client make the
 * service first and the client before anything is published, since a signal sent earlier would be
 * missed.
 */
#include "Platform/Desktop/MprisService.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

using orvane::MprisService;
using orvane::NowPlayingInfo;
using orvane::RemoteCommands;

namespace {

// The condition is tested before any event is processed, so one that already holds returns true at
// once. Otherwise events are handled in rounds of at most 10 ms until it holds or timeoutMs has
// passed; false means only that time ran out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A desktop's media-control client on a connection of its own, so that
// everything really crosses the bus.
class Client : public QObject {
    Q_OBJECT
public:
    Client()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("client"))) {
        // SLOT signatures are matched as text at run time, so changing a slot's parameter types
        // means changing them here too. A mismatch does not stop the build; it shows up as a
        // waitFor that times out.
        bus.connect(QString::fromLatin1(MprisService::serviceName),
                    QString::fromLatin1(MprisService::objectPath),
                    QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus.connect(QString::fromLatin1(MprisService::serviceName),
                    QString::fromLatin1(MprisService::objectPath),
                    QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
                    SLOT(seeked(qlonglong)));
    }
    // connectToBus hands back an existing connection when the name is already taken. Dropping the
    // name here lets the next test's Client open a fresh one, without the earlier one's
    // subscriptions.
    ~Client() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    // The call is asynchronous and waitFor keeps the event loop turning meanwhile, because an
    // object served from this same thread cannot answer while the thread blocks. On a time-out the
    // expectation fails without ending the test, and the returned message is an invalid one.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = QStringLiteral("org.mpris.MediaPlayer2.Player")) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(MprisService::serviceName),
            QString::fromLatin1(MprisService::objectPath), interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus.asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); })) << method.toStdString();
        return pending.reply();
    }
    QVariant property(const QString& name,
                      const QString& interface = QStringLiteral("org.mpris.MediaPlayer2.Player")) {
        const QDBusMessage reply = call(QStringLiteral("Get"), {interface, name},
                                        QStringLiteral("org.freedesktop.DBus.Properties"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    QDBusConnection bus;
    // One entry for each PropertiesChanged signal, in order of arrival. Tests note the size before
    // an action and compare it afterwards to count announcements.
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

public slots:
    // The interface name in the first argument is dropped, so changes of the root and the player
    // interface would share one list.
    void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        changes.push_back(changed);
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};

// Commands without a value share one list, which keeps their order; those with a value have lists
// of their own, so the order between lists is not recorded.
struct Recorded {
    std::vector<QString> calls;
    std::vector<double> seekOffsets;
    std::vector<std::pair<QString, double>> positions;
};

// The callbacks hold r by reference, so a Recorded has to be declared before the service that uses
// it and outlive it. setVolume and setRate stay unset here; the tests that need them add them. The
// position is a fixed 12.5 seconds, which makes the Position property predictable.
RemoteCommands recording(Recorded& r) {
    RemoteCommands c;
    c.playPause = [&r] {
        r.calls.push_back(QStringLiteral("playPause"));
    };
    c.play = [&r] {
        r.calls.push_back(QStringLiteral("play"));
    };
    c.pause = [&r] {
        r.calls.push_back(QStringLiteral("pause"));
    };
    c.next = [&r] {
        r.calls.push_back(QStringLiteral("next"));
    };
    c.previous = [&r] {
        r.calls.push_back(QStringLiteral("previous"));
    };
    c.seekBy = [&r](double offset) {
        r.seekOffsets.push_back(offset);
    };
    c.setPosition = [&r](const QString& track, double s) {
        r.positions.emplace_back(track, s);
    };
    c.position = [] {
        return 12.5;
    };
    return c;
}

// Times are in seconds. Pausing changes only playing and rate, which drops from 1.5 to 0 while
// defaultRate stays at 1.5; a test relies on that to see that unchanged metadata is not announced
// again. The volume is left at its default.
NowPlayingInfo info(bool playing) {
    NowPlayingInfo i;
    i.title = QStringLiteral("Intro — A video");
    i.artist = QStringLiteral("A channel");
    i.duration = 600;
    i.elapsed = 12;
    i.playing = playing;
    i.rate = playing ? 1.5 : 0;
    i.defaultRate = 1.5;
    i.trackId = MprisService::trackPath(QStringLiteral("abc-DEF_123"));
    return i;
}

} // namespace

TEST(MprisService, CommandsFromTheBusReachTheCallbacks) {
    Recorded recorded;
    MprisService service(recording(recorded));
    ASSERT_TRUE(service.isRegistered());
    Client client;
    // Stop arrives as a pause, which is why the six calls leave "pause" twice in the expected
    // list.
    for (const char* method : {"PlayPause", "Play", "Pause", "Stop", "Next", "Previous"})
        client.call(QString::fromLatin1(method));
    EXPECT_EQ(recorded.calls,
              (std::vector<QString>{"playPause", "play", "pause", "pause", "next", "previous"}));
    // The bus counts in microseconds and the callback in seconds: 30000000 becomes 30 and
    // -15000000 becomes -15, the sign giving the direction. The qlonglong cast makes Qt send a
    // 64-bit integer; a plain int would give the call another signature.
    client.call(QStringLiteral("Seek"), {qlonglong(30000000)});
    client.call(QStringLiteral("Seek"), {qlonglong(-15000000)});
    EXPECT_EQ(recorded.seekOffsets, (std::vector<double>{30, -15}));
    const QString track = MprisService::trackPath(QStringLiteral("abc"));
    // The track has to travel as an object path, since a plain string would be sent as another
    // D-Bus type. 90000000 microseconds reach the callback as 90.0 seconds, while -1 must leave no
    // entry.
    client.call(QStringLiteral("SetPosition"),
                {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(90000000)});
    client.call(QStringLiteral("SetPosition"),
                {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)});
    ASSERT_EQ(recorded.positions.size(), 1u) << "a position before the start is ignored";
    EXPECT_EQ(recorded.positions[0], std::make_pair(track, 90.0));
    // Nothing has been published in this test, so the value can only come from the position
    // callback: 12.5 seconds are 12500000 microseconds.
    EXPECT_EQ(client.property(QStringLiteral("Position")).toLongLong(), 12500000);
    EXPECT_EQ(client.property(QStringLiteral("Identity"), QStringLiteral("org.mpris.MediaPlayer2"))
                  .toString(),
              QStringLiteral("Orvane"));
}

TEST(MprisService, PublishesWhatPlaysAndAnnouncesChanges) {
    Recorded recorded;
    MprisService service(recording(recorded));
    Client client;
    // Before the first publish there is nothing to play, and the status must say so instead of
    // being missing.
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Stopped"));

    service.publish(info(true));
    ASSERT_TRUE(waitFor([&] { return !client.changes.empty(); })) << "no PropertiesChanged";
    EXPECT_EQ(client.changes.back().value(QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Playing"));
    EXPECT_TRUE(client.changes.back().contains(QStringLiteral("Metadata")));
    EXPECT_EQ(client.property(QStringLiteral("Rate")).toDouble(), 1.5);

    // Metadata is a map inside a variant. Qt delivers such a value as a QDBusArgument that still
    // has to be streamed into a QVariantMap, unlike the strings and numbers that property()
    // callers convert directly.
    const QDBusMessage metadata =
        client.call(QStringLiteral("Get"),
                    {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Metadata")},
                    QStringLiteral("org.freedesktop.DBus.Properties"));
    const QDBusArgument argument =
        metadata.arguments().front().value<QDBusVariant>().variant().value<QDBusArgument>();
    QVariantMap map;
    argument >> map;
    EXPECT_EQ(map.value(QStringLiteral("xesam:title")).toString(),
              QStringLiteral("Intro — A video"));
    // The 600 seconds from info() are published as 600000000 microseconds.
    EXPECT_EQ(map.value(QStringLiteral("mpris:length")).toLongLong(), 600000000);
    EXPECT_EQ(map.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              info(true).trackId);

    // Only what changed is announced; the same information again is silent.
    const std::size_t before = client.changes.size();
    // Signals from one connection arrive in order, so the second publish also serves as a fence:
    // had the repeated information been announced, its signal would come before the paused one and
    // the count would end at before + 2.
    service.publish(info(true));
    service.publish(info(false));
    ASSERT_TRUE(waitFor([&] { return client.changes.size() > before; }));
    const QVariantMap paused = client.changes.back();
    EXPECT_EQ(paused.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_FALSE(paused.contains(QStringLiteral("Metadata")));
    EXPECT_EQ(client.changes.size(), before + 1);

    // 75.25 seconds are announced as 75250000 microseconds, so the fraction must survive the
    // conversion.
    service.seeked(75.25);
    ASSERT_TRUE(waitFor([&] { return !client.seeks.empty(); }));
    EXPECT_EQ(client.seeks.back(), 75250000);
}

// CanControl is true, so Volume must take writes: they reach the owner,
// clamped to 0 to 1, and what the owner then publishes is announced.
TEST(MprisService, VolumeIsWritableAndAnnounced) {
    Recorded recorded;
    std::vector<double> volumes;
    RemoteCommands commands = recording(recorded);
    // Added before the commands are moved into the service, which takes them at construction.
    commands.setVolume = [&volumes](double volume) {
        volumes.push_back(volume);
    };
    MprisService service(std::move(commands));
    ASSERT_TRUE(service.isRegistered());
    Client client;
    EXPECT_TRUE(client.property(QStringLiteral("CanControl")).toBool());
    service.publish(info(true));
    EXPECT_EQ(client.property(QStringLiteral("Volume")).toDouble(), 1.0);

    // Values out of range are accepted and clamped, not refused, so each write must get a normal
    // reply: 7.0 reaches the owner as 1 and -1.0 as 0, while 0.0 and 0.4 pass unchanged.
    for (double asked : {0.0, 0.4, 7.0, -1.0}) {
        const QDBusMessage reply = client.call(
            QStringLiteral("Set"),
            {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Volume"),
             QVariant::fromValue(QDBusVariant(asked))},
            QStringLiteral("org.freedesktop.DBus.Properties"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(volumes, (std::vector<double>{0, 0.4, 1, 0}));

    const std::size_t before = client.changes.size();
    // The callback above only records, so the last volume published is still the 1.0 from info().
    // Going to 0 is therefore a change that has to be announced.
    NowPlayingInfo muted = info(true);
    muted.volume = 0;
    service.publish(muted);
    ASSERT_TRUE(waitFor([&] { return client.changes.size() > before; }));
    EXPECT_EQ(client.changes.back().value(QStringLiteral("Volume")).toDouble(), 0.0);
    EXPECT_EQ(client.property(QStringLiteral("Volume")).toDouble(), 0.0);
}

// MinimumRate and MaximumRate span more than 1, so Rate must take writes:
// a rate reaches the owner kept inside that range, 0 pauses as MPRIS asks,
// and what means no rate at all is ignored.
TEST(MprisService, RateIsWritableWithinTheAdvertisedRange) {
    Recorded recorded;
    std::vector<double> rates;
    RemoteCommands commands = recording(recorded);
    commands.setRate = [&rates](double rate) {
        rates.push_back(rate);
    };
    MprisService service(std::move(commands));
    ASSERT_TRUE(service.isRegistered());
    Client client;
    service.publish(info(true));
    EXPECT_EQ(client.property(QStringLiteral("MinimumRate")).toDouble(), 0.5);
    EXPECT_EQ(client.property(QStringLiteral("MaximumRate")).toDouble(), 4.0);

    // One write to Rate and its outcome: reaches is the value setRate must receive, and pauses
    // tells whether the pause callback runs. With neither set, the write must have no effect on
    // the owner.
    struct Case {
        double asked;
        std::optional<double> reaches; // none: not passed on
        bool pauses;
    };
    // 7 is brought down to the maximum 4 and 0.1 up to the minimum 0.5. Zero is handled before
    // clamping, or it would arrive as 0.5 instead of a pause. Infinity is dropped and not clamped
    // to 4, as are -1 and NaN.
    const std::vector<Case> cases = {
        {2, 2, false},
        {1.25, 1.25, false},
        {7, 4, false},
        {0.1, 0.5, false},
        {0, std::nullopt, true},
        {-1, std::nullopt, false},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, false},
        {std::numeric_limits<double>::infinity(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Both records are emptied for each case, so the comparisons below see the effect of this
        // one write.
        rates.clear();
        recorded.calls.clear();
        const QDBusMessage reply = client.call(
            QStringLiteral("Set"),
            {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Rate"),
             QVariant::fromValue(QDBusVariant(c.asked))},
            QStringLiteral("org.freedesktop.DBus.Properties"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(rates, c.reaches ? std::vector<double>{*c.reaches} : std::vector<double>{});
        EXPECT_EQ(recorded.calls,
                  c.pauses ? std::vector<QString>{QStringLiteral("pause")} : std::vector<QString>{});
    }

    // What the owner then publishes is announced and read back.
    const std::size_t before = client.changes.size();
    // Both rates move from the published 1.5 to 2, so the announcement must carry the new Rate.
    NowPlayingInfo faster = info(true);
    faster.rate = faster.defaultRate = 2;
    service.publish(faster);
    ASSERT_TRUE(waitFor([&] { return client.changes.size() > before; }));
    EXPECT_EQ(client.changes.back().value(QStringLiteral("Rate")).toDouble(), 2.0);
    EXPECT_EQ(client.property(QStringLiteral("Rate")).toDouble(), 2.0);
}

// The ids include an empty one, one with punctuation and one outside ASCII, none of which could be
// used in an object path as they stand.
TEST(MprisService, TrackPathsAreValidForAnyId) {
    for (const QString& id : {QStringLiteral("abc"), QStringLiteral("https://x.example/a b?c=1"),
                              QString(), QStringLiteral("ünï")}) {
        const QString path = MprisService::trackPath(id);
        // QDBusObjectPath empties itself when given an invalid path, so getting the same text back
        // shows that Qt accepts it. The loop below skips the leading slash; isLetterOrNumber()
        // also admits letters outside ASCII, so this comparison is what rules those out.
        EXPECT_TRUE(QDBusObjectPath(path).path() == path) << path.toStdString();
        for (QChar c : path.mid(1))
            EXPECT_TRUE(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('/'))
                << path.toStdString();
    }
    EXPECT_NE(MprisService::trackPath(QStringLiteral("a")),
              MprisService::trackPath(QStringLiteral("b")));
}

TEST(MprisService, WithoutASessionBusItIsSilentlyAbsent) {
    Recorded recorded;
    // No socket exists at this address, so the connection object comes back unconnected. Handing
    // it to the service replaces the default bus for this test.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    MprisService service(recording(recorded), none);
    EXPECT_FALSE(service.isRegistered());
    // Without a bus both calls must return quietly, and the published information must still be
    // kept for info() to return.
    service.publish(info(true));
    service.seeked(3);
    EXPECT_TRUE(service.info().has_value());
}

#include "MprisServiceTests.moc"
