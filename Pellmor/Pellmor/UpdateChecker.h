// The updater's model, one per process: checks the feed, decides whether its
// release is newer and runs on this system, keeps the two settings, remembers
// a dismissed release, and starts, follows and cancels its install.
#pragma once

#include "AppUpdater.h"
#include "InstallFailure.h"
#include "InstallStage.h"
#include "Platform/Core/Date.h"
#include "SystemVersion.h"
#include "UpdateManifest.h"
#include "UpdaterConfiguration.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace orvane::pellmor {

// The feed answered with a status outside 200-299.
class UpdateHTTPError : public std::runtime_error {
public:
    explicit UpdateHTTPError(int status);
    int status() const { return status_; }

private:
    int status_;
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // What the last check came to. The factories keep kind and payload together: only available
    // carries a manifest and only failed carries a text, so code that has seen Kind::available may
    // dereference manifest.
    struct State {
        enum class Kind { available, failed, idle, checking, upToDate };
        Kind kind = Kind::idle;
        std::optional<UpdateManifest> manifest; // available
        QString failure;                        // failed

        static State idle() { return {}; }
        static State checking() { return {Kind::checking, std::nullopt, {}}; }
        static State upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
        static State available(UpdateManifest m) { return {Kind::available, std::move(m), {}}; }
        static State failed(QString text) { return {Kind::failed, std::nullopt, std::move(text)}; }
        // Compares the manifest and text too, so setState still signals when one failure text
        // replaces another.
        bool operator==(const State&) const = default;
    };

    // Gives the feed's bytes; throws a std::exception whose text the user sees.
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl)>;
    using Install = std::function<QCoro::Task<std::optional<InstallFailure>>(
        UpdateManifest, UpdaterConfiguration, QString runningVersion, QString bundlePath,
        StageReport, std::stop_token)>;

    // systemVersion none: the system is unknown, and a release naming a
    // minimum system is not offered. Finishes a relaunch after an update.
    UpdateChecker(UpdaterConfiguration configuration, QString currentVersion,
                  std::optional<SystemVersion> systemVersion, Fetch fetch = defaultFetch,
                  Install install = defaultInstall, QString bundlePath = {},
                  QObject* parent = nullptr);

    static QCoro::Task<QByteArray> defaultFetch(QUrl url);
    static QCoro::Task<std::optional<InstallFailure>>
    defaultInstall(UpdateManifest manifest, UpdaterConfiguration configuration,
                   QString runningVersion, QString bundlePath, StageReport report,
                   std::stop_token stop);

    // Goes on to check only when automatic checks are on, no install runs and the interval has
    // passed; check itself skips just for a running install.
    QCoro::Task<void> checkIfDue(Date now);
    QCoro::Task<void> check(Date now);
    void dismissCurrent();
    // Asks both whether the manifest has an archive to fetch and whether this copy of the app may
    // be replaced. installAvailableUpdate doesn't ask again, so callers decide here first.
    bool canInstallInPlace(const UpdateManifest& manifest) const;
    // Gives none on success and also when nothing was started, because no release is available or
    // an install is already running. A cancelled install is a returned failure, yet isn't kept in
    // installFailure.
    QCoro::Task<std::optional<InstallFailure>> installAvailableUpdate();
    void cancelInstall();

    const State& state() const { return state_; }
    const std::optional<QString>& dismissedVersion() const { return dismissedVersion_; }
    const std::optional<InstallStage>& installStage() const { return installStage_; }
    const std::optional<QString>& installFailure() const { return installFailure_; }
    const UpdaterConfiguration& configuration() const { return configuration_; }
    const QString& currentVersion() const { return currentVersion_; }

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    std::optional<Date> lastCheck() const;
    void setLastCheck(std::optional<Date> date);

    // Ignores dismissal; pendingUpdate is the one that leaves out a dismissed release.
    std::optional<UpdateManifest> availableUpdate() const { return state_.manifest; }
    std::optional<QString> availableVersion() const;
    std::optional<UpdateManifest> pendingUpdate() const;
    // The stage doubles as the running flag, so it must stay set from the start of an install to
    // its end.
    bool isInstalling() const { return installStage_.has_value(); }
    std::optional<QString> ineligibilityReason() const;

signals:
    void stateChanged();
    void dismissedVersionChanged();
    void installStageChanged();
    void installFailureChanged();
    void automaticallyChecksChanged();

private:
    void setState(State state);
    void setInstallStage(std::optional<InstallStage> stage);
    void setInstallFailure(std::optional<QString> failure);
    State resolve(const UpdateManifest& manifest) const;
    bool systemAllows(const UpdateManifest& manifest) const;

    UpdaterConfiguration configuration_;
    QString currentVersion_;
    std::optional<SystemVersion> systemVersion_;
    Fetch fetch_;
    Install install_;
    // The installed app's place; Places::bundleRoot() when the constructor got an empty path.
    QString bundlePath_;

    State state_;
    // Held in memory only, so a dismissed release is offered again after a restart.
    std::optional<QString> dismissedVersion_;
    std::optional<InstallStage> installStage_;
    std::optional<QString> installFailure_;
    // Set only for the length of an install. A stop source can't be reset once stopped, so each
    // install gets a new one.
    std::optional<std::stop_source> installStop_;
};

} // namespace orvane::pellmor
