// The two MPRIS2 interfaces on the bus object of MprisService.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace orvane {

class MprisService;

// The root interface, which describes the application itself. CanQuit is false and Quit()
// accordingly does nothing. Qt exports the properties and public slots by these exact names, so
// renaming one changes what clients see on the bus.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // object is what the adaptor attaches to and is owned by; service is where it reads its
    // answers. MprisService passes itself as both.
    MprisRootAdaptor(QObject* object, MprisService& service);

    bool canQuit() const { return false; }
    bool canRaise() const;
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Orvane"); }
    QString desktopEntry() const { return QStringLiteral("app.orvane.app"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit() {}

private:
    // A plain reference: the service must outlive the adaptor, which holds because the adaptor is
    // its child.
    MprisService& service_;
};

// The player interface. Five of the Can... properties share hasTrack(), so they turn true together
// with the first published info, and publish() has to announce them itself because Qt does not
// send PropertiesChanged for adaptor properties.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ hasTrack)
    Q_PROPERTY(bool CanGoPrevious READ hasTrack)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayerAdaptor(QObject* object, MprisService& service);

    QString playbackStatus() const;
    double rate() const;
    // Writable since the rates range over more than 1: kept inside that
    // range, and 0 pauses, as MPRIS asks.
    void setRate(double rate);
    QVariantMap metadata() const;
    double volume() const;
    // Writable since CanControl is true; the owner decides what a level means.
    void setVolume(double volume);
    // In microseconds, as MPRIS counts time. Changes are not announced as a property; clients read
    // it when they need it and learn of jumps through Seeked.
    qlonglong position() const;
    double minimumRate() const;
    double maximumRate() const;
    bool hasTrack() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    // Does nothing, in keeping with the empty lists of supported schemes and types on the root
    // interface.
    void OpenUri(const QString&) {}

signals:
    // Declares the signal as part of the interface; MprisService::seeked() builds and sends the
    // bus message directly.
    void Seeked(qlonglong position);

private:
    MprisService& service_;
};

} // namespace orvane
