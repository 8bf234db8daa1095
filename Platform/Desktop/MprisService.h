// The desktop's media controls and Now Playing through MPRIS2 on the
// session bus, as "org.mpris.MediaPlayer2.orvane". Commands arrive from any
// local process and are handed to the owner's callbacks; what is playing is
// published with PropertiesChanged (QtDBus sends none by itself) and a jump
// in position with Seeked. Without a session bus it is silently absent.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace orvane {

struct NowPlayingInfo {
    QString title;
    QString artist;
    double duration = 0; // seconds
    double elapsed = 0;  // seconds
    double rate = 0;     // 0 while paused
    double defaultRate = 1;
    bool playing = false;
    // 0 while muted, else 1: the player has no level between.
    double volume = 1;
    // An object path naming the track (see trackPath).
    QString trackId;

    bool operator==(const NowPlayingInfo&) const = default;
};

// What the desktop may ask for. Empty callbacks do nothing.
struct RemoteCommands {
    std::function<void()> playPause;
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void(double offset)> seekBy;                                // seconds, either way
    std::function<void(const QString& trackId, double position)> setPosition; // seconds
    std::function<double()> position;                                         // seconds now
    std::function<void(double volume)> setVolume;                             // 0 to 1
    // A rate from minimumRate to maximumRate; the owner may round it.
    std::function<void(double rate)> setRate;
    std::function<void()> raise;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.orvane";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // The rates the player plays at, as advertised.
    static constexpr double minimumRate = 0.5;
    static constexpr double maximumRate = 4;

    explicit MprisService(RemoteCommands commands,
                          QDBusConnection connection = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);
    ~MprisService() override;

    // False without a bus or when the name is taken: then nothing is sent.
    bool isRegistered() const { return registered_; }

    // The track's object path from its id: hex-encoded, so any id makes a
    // valid path.
    static QString trackPath(const QString& id);

    // Replaces what is shown; only what changed is announced.
    void publish(const NowPlayingInfo& info);
    const std::optional<NowPlayingInfo>& info() const { return info_; }
    // Announces a jump to position (seconds).
    void seeked(double position);

    // For the bus adaptors.
    const RemoteCommands& commands() const { return commands_; }
    QVariantMap metadata() const;
    QString playbackStatus() const;
    double volume() const { return info_ ? info_->volume : 1; }

private:
    void announce(const QString& interface, const QVariantMap& changed);

    RemoteCommands commands_;
    QDBusConnection connection_;
    bool registered_ = false;
    std::optional<NowPlayingInfo> info_;
};

} // namespace orvane
