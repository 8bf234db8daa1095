// One application process per user. The first process owns the session bus
// name "app.orvane.app" and answers the desktop's application interface
// (org.freedesktop.Application: Activate, Open) on it; a later launch finds
// the name taken, hands its link to the owner and ends without touching any
// file. Where there is no session bus, a lock file in the runtime folder
// keeps the second process out (it then cannot hand anything over).
#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace orvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "app.orvane.app";
    static constexpr const char* objectPath = "/app/orvane/app";
    static constexpr const char* interfaceName = "org.freedesktop.Application";
    static constexpr const char* lockFileName = "app.orvane.app.lock";

    // Claims the instance on bus, or with a lock file in lockFolder when bus
    // is not connected. isPrimary() tells whether this process got it.
    SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The session bus and the runtime folder ($XDG_RUNTIME_DIR).
    static std::unique_ptr<SingleInstance> claimForSession();

    bool isPrimary() const { return primary_; }
    bool usesBus() const { return bus_.isConnected(); }

    // From a process that is not the primary: asks the owner to come to the
    // front and, with a link, to open it. False when nothing was handed over
    // (no bus to hand over on, no answer, an error reply).
    bool handOver(const std::optional<QString>& link, int timeoutMs = 5000) const;

    // What a process that is not the primary does: hands link over and
    // gives its exit status (0 when the owner took it, or when there was
    // nothing to hand over; 1 when a link could not be handed over),
    // telling why on standard error.
    static int secondLaunch(const SingleInstance& instance, const std::optional<QString>& link);

signals:
    // In the primary: another launch asked for the window, with a link to
    // open or without one.
    void activationRequested(const std::optional<QString>& link);

private:
    friend class SingleInstanceAdaptor;

    QDBusConnection bus_;
    std::unique_ptr<QLockFile> lock_;
    QObject* exported_ = nullptr;
    bool primary_ = false;
};

} // namespace orvane
