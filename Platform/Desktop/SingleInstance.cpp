/*
 * Decides whether this process is the primary and carries requests from later launches to it. With
 * a bus, the constructor exports an adaptor object and then claims the service name; without one,
 * it tries a lock file. A process that lost goes through secondLaunch(), whose handOver() calls
 * Open or Activate on the owner's adaptor, and the adaptor turns that into activationRequested.
 * The result is settled in the constructor and kept in primary_, on which handOver() and the
 * destructor depend.
 */
#include "Platform/Desktop/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <utility>

namespace orvane {

// The desktop's application interface on the primary's bus object. Open's
// first link is the one opened (a launch hands over at most one).
class SingleInstanceAdaptor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // A child of the owner, so the reference stays valid for as long as the adaptor exists.
    explicit SingleInstanceAdaptor(SingleInstance& owner) : QObject(&owner), owner_(owner) {}

public slots:
    void Activate(const QVariantMap& platformData) {
        Q_UNUSED(platformData);
        emit owner_.activationRequested(std::nullopt);
    }
    void Open(const QStringList& uris, const QVariantMap& platformData) {
        Q_UNUSED(platformData);
        if (uris.isEmpty())
            emit owner_.activationRequested(std::nullopt);
        else
            emit owner_.activationRequested(uris.front());
    }
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData) {
        Q_UNUSED(name);
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        // An action is treated as a plain activation: its name and parameters are not passed on.
        emit owner_.activationRequested(std::nullopt);
    }

private:
    SingleInstance& owner_;
};

SingleInstance::SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        // Without a folder to lock in there is nothing to keep a second
        // process out with: this one runs.
        primary_ = true;
        if (lockFolder.isEmpty() || !QDir().mkpath(lockFolder))
            return;
        lock_ = std::make_unique<QLockFile>(lockFolder + QLatin1Char('/') +
                                            QLatin1String(lockFileName));
        // Held for the life of the process; a lock whose process has gone is
        // stale and taken over.
        lock_->setStaleLockTime(0);
        // Tries once without waiting. Only a lock held by another process makes this one
        // secondary; any other error, such as a folder that cannot be written, still lets it run
        // as primary.
        primary_ = lock_->tryLock(0) || lock_->error() != QLockFile::LockFailedError;
        return;
    }
    // The object is there before the name, so that a caller who sees the
    // name finds the interface behind it.
    auto* adaptor = new SingleInstanceAdaptor(*this);
    if (!bus_.registerObject(QLatin1String(objectPath), adaptor,
                             QDBusConnection::ExportAllSlots)) {
        delete adaptor;
        return;
    }
    exported_ = adaptor;
    QDBusConnectionInterface* names = bus_.interface();
    // With DontQueueService the bus refuses a taken name at once instead of lining this process up
    // as its next owner. An error reply yields the default value, ServiceNotRegistered, so it
    // counts as not primary too.
    primary_ = names && names->registerService(QLatin1String(serviceName),
                                               QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement)
                                .value() == QDBusConnectionInterface::ServiceRegistered;
    if (!primary_) {
        bus_.unregisterObject(QLatin1String(objectPath));
        delete std::exchange(exported_, nullptr);
    }
}

SingleInstance::~SingleInstance() {
    // exported_ is null for a primary that holds the lock file; there the QLockFile releases the
    // lock when it is destroyed.
    if (primary_ && exported_) {
        bus_.unregisterObject(QLatin1String(objectPath));
        bus_.unregisterService(QLatin1String(serviceName));
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claimForSession() {
    return std::make_unique<SingleInstance>(
        QDBusConnection::sessionBus(),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

bool SingleInstance::handOver(const std::optional<QString>& link, int timeoutMs) const {
    if (primary_ || !bus_.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                       QLatin1String(interfaceName),
                                       link ? QStringLiteral("Open") : QStringLiteral("Activate"));
    // The arguments must match the adaptor's slots: Open takes a list of links and then the
    // platform data, Activate the platform data alone.
    if (link)
        call << QStringList{*link} << QVariantMap();
    else
        call << QVariantMap();
    // Blocks this thread until the owner replies or timeoutMs has passed. A timeout comes back as
    // an error message, so it gives false like any other error.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

int SingleInstance::secondLaunch(const SingleInstance& instance,
                                 const std::optional<QString>& link) {
    if (instance.handOver(link))
        return 0;
    // Without a bus and without a link nothing is lost, so the status is 0. With a bus, an owner
    // that does not answer gives 1 even when there was no link.
    if (!instance.usesBus() && !link) {
        std::fprintf(stderr, "orvane: already running\n");
        return 0;
    }
    std::fprintf(stderr, "orvane: already running, and the running Orvane %s\n",
                 instance.usesBus() ? "did not answer" : "cannot be reached without a session bus");
    return 1;
}

} // namespace orvane

#include "SingleInstance.moc"
