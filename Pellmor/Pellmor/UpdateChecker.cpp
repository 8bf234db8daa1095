/*
 * Takes a release from feed to installed app: a fetched manifest is decoded, judged by resolve and
 * stored in state_, and the release it offers can then be handed to the installer. Network and
 * installer sit behind fetch_ and install_, so the code here awaits them and turns their results
 * into state, stage and failure text. Those three change through setters that signal only a real
 * change, after the new value is stored. An install counts as running while installStage_ is set,
 * and neither a check nor a second install starts then. After an await the object may be gone, so
 * a QPointer is tested first.
 */
#include "UpdateChecker.h"

#include "AppVersion.h"
#include "InstallEligibility.h"
#include "PellmorStrings.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "Platform/Places/Places.h"
#include "UpdateDownload.h"
#include "WindowsAcrossUpdate.h"

#include <QPointer>

namespace orvane::pellmor {

// The text is localized here because check shows what() as its failure. toStdString and
// fromStdString both use UTF-8, so a translated text survives the trip.
UpdateHTTPError::UpdateHTTPError(int status)
    : std::runtime_error(localizedFormat("The update server returned status %lld.",
                                         "Update check error. The argument is an HTTP status code, "
                                         "e.g. 404.",
                                         {QString::number(status)})
                             .toStdString()),
      status_(status) {}

UpdateChecker::UpdateChecker(UpdaterConfiguration configuration, QString currentVersion,
                             std::optional<SystemVersion> systemVersion, Fetch fetch,
                             Install install, QString bundlePath, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)),
      currentVersion_(std::move(currentVersion)), systemVersion_(systemVersion),
      fetch_(std::move(fetch)), install_(std::move(install)),
      bundlePath_(bundlePath.isEmpty() ? Places::bundleRoot() : std::move(bundlePath)) {
    if (configuration_.defaults)
        WindowsAcrossUpdate::finishRelaunch(*configuration_.defaults);
}

QCoro::Task<QByteArray> UpdateChecker::defaultFetch(QUrl url) {
    // https only, redirects included: a feed answer decides what is installed.
    HttpRequest request = UpdateDownload::requestFor(url);
    request.timeout = std::chrono::seconds(15);
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    // Caps the feed at 1 MiB (1,048,576 bytes): its body is held in memory as a QByteArray, unlike
    // an archive, which goes to a file.
    request.maxBodyBytes = 1024 * 1024;
    auto fetching = Http::fetchAsync(std::move(request));
    const HttpResponse response = co_await fetching;
    if (!response.ok())
        throw UpdateHTTPError(response.status);
    co_return response.body;
}

QCoro::Task<std::optional<InstallFailure>>
UpdateChecker::defaultInstall(UpdateManifest manifest, UpdaterConfiguration configuration,
                              QString runningVersion, QString bundlePath, StageReport report,
                              std::stop_token stop) {
    auto installing = AppUpdater::installUpdate(std::move(manifest), std::move(configuration),
                                                std::move(runningVersion), std::move(bundlePath),
                                                std::move(report), stop);
    co_return co_await installing;
}

bool UpdateChecker::automaticallyChecks() const {
    return !configuration_.defaults ||
           configuration_.defaults->get<bool>(configuration_.automaticChecksKey, true);
}

void UpdateChecker::setAutomaticallyChecks(bool on) {
    emit automaticallyChecksChanged();
    if (configuration_.defaults)
        configuration_.defaults->set(configuration_.automaticChecksKey, on);
}

std::optional<Date> UpdateChecker::lastCheck() const {
    if (!configuration_.defaults)
        return std::nullopt;
    const double seconds = configuration_.defaults->get<double>(configuration_.lastCheckKey, 0);
    // Written this way round so that NaN is refused along with zero and negative values;
    // setLastCheck stores 0 for no date.
    if (!(seconds > 0))
        return std::nullopt;
    return Date::fromUnixSeconds(seconds);
}

void UpdateChecker::setLastCheck(std::optional<Date> date) {
    if (configuration_.defaults)
        configuration_.defaults->set(configuration_.lastCheckKey, date ? date->unixSeconds() : 0.0);
}

std::optional<QString> UpdateChecker::availableVersion() const {
    if (!state_.manifest)
        return std::nullopt;
    return state_.manifest->version;
}

std::optional<UpdateManifest> UpdateChecker::pendingUpdate() const {
    // The kind is tested first because only State::available fills the manifest dereferenced after
    // it. Versions are compared as text: with 2.1 dismissed, 2.1 stays hidden and 2.2 is offered.
    if (state_.kind != State::Kind::available ||
        (dismissedVersion_ && *dismissedVersion_ == state_.manifest->version))
        return std::nullopt;
    return state_.manifest;
}

std::optional<QString> UpdateChecker::ineligibilityReason() const {
    return InstallEligibility::ineligibilityReason(configuration_.appName, bundlePath_,
                                                   InstallEligibility::isSandboxed());
}

bool UpdateChecker::canInstallInPlace(const UpdateManifest& manifest) const {
    return manifest.installableArchive().has_value() && !ineligibilityReason();
}

QCoro::Task<void> UpdateChecker::checkIfDue(Date now) {
    if (!automaticallyChecks() || isInstalling())
        co_return;
    // A last check later than now (a clock once set ahead) counts as due, or
    // checks would stop until the clock catches up.
    if (const auto last = lastCheck();
        last && *last <= now && now.secondsSince(*last) < configuration_.checkInterval)
        co_return;
    // Reached with no stored check, with one in the future, or with one at least checkInterval
    // old: for an interval of a day, exactly a day is due and a second less is not.
    auto checking = check(now);
    co_await checking;
}

QCoro::Task<void> UpdateChecker::check(Date now) {
    if (isInstalling())
        co_return;
    setState(State::checking());
    // Taken before the await because the checker can be destroyed while the fetch runs; using a
    // member afterwards without asking self would then touch freed memory.
    QPointer<UpdateChecker> self(this);
    QByteArray data;
    try {
        auto fetching = fetch_(configuration_.manifestURL);
        data = co_await fetching;
    } catch (const std::exception& error) {
        if (self)
            setState(State::failed(QString::fromStdString(error.what())));
        co_return;
    }
    if (!self)
        co_return;
    UpdateManifest manifest;
    try {
        manifest = json::decode<UpdateManifest>(data);
    } catch (const std::exception& error) {
        setState(State::failed(QString::fromStdString(error.what())));
        co_return;
    }
    // Written only once the manifest has been decoded, so after a failed fetch or decode the next
    // checkIfDue tries again instead of waiting out the interval. It comes before setState so that
    // a stateChanged listener already reads the new time.
    setLastCheck(now);
    setState(resolve(manifest));
}

UpdateChecker::State UpdateChecker::resolve(const UpdateManifest& manifest) const {
    const auto offered = AppVersion::parse(manifest.version);
    if (!offered)
        return State::failed(localized("Unreadable version in the update manifest.",
                                       "Update check error: the published version number couldn't "
                                       "be read."));
    const auto running = AppVersion::parse(currentVersion_);
    if (!running)
        return State::failed(localized("Unreadable version in this build.",
                                       "Update check error: the running app's version number "
                                       "couldn't be read."));
    // A release that needs a newer system ends as up to date, not as a failure. With 2.0 running
    // on system 12.6, a manifest for 2.1 with minimum 13.0 gives upToDate; with minimum 12.0 it
    // gives available.
    if (*running < *offered && systemAllows(manifest))
        return State::available(manifest);
    return State::upToDate();
}

bool UpdateChecker::systemAllows(const UpdateManifest& manifest) const {
    const auto minimum = manifest.minimumSystemVersion
                             ? AppVersion::parse(*manifest.minimumSystemVersion)
                             : std::nullopt;
    if (!minimum)
        return true;
    if (!systemVersion_)
        return false;
    const auto system = AppVersion::parse(systemVersion_->dottedText());
    // The minimum itself is enough: 13.0 passes on 13.0.
    return system && *system >= *minimum;
}

void UpdateChecker::dismissCurrent() {
    if (state_.kind != State::Kind::available)
        return;
    if (dismissedVersion_ != state_.manifest->version) {
        dismissedVersion_ = state_.manifest->version;
        emit dismissedVersionChanged();
    }
}

QCoro::Task<std::optional<InstallFailure>> UpdateChecker::installAvailableUpdate() {
    if (state_.kind != State::Kind::available || isInstalling())
        co_return std::nullopt;
    const UpdateManifest manifest = *state_.manifest;
    setInstallFailure(std::nullopt);
    // Setting the first stage makes isInstalling true before anything is awaited, which is what
    // keeps a second call or a check from starting meanwhile.
    setInstallStage(InstallStage::downloading(0, manifest.archiveSize));
    installStop_.emplace();
    QPointer<UpdateChecker> self(this);
    // The installer may hold this callback longer than the checker lives, so it carries the
    // QPointer instead of this.
    StageReport report = [self](const InstallStage& stage) {
        if (self)
            self->setInstallStage(stage);
    };
    auto installing = install_(manifest, configuration_, currentVersion_, bundlePath_,
                               std::move(report), installStop_->get_token());
    const std::optional<InstallFailure> failure = co_await installing;
    if (!self)
        co_return failure;
    installStop_.reset();
    // Cleared before the failure is published, so an installFailureChanged listener already sees
    // isInstalling false and can start a retry. A cancelled install is returned to the caller but
    // leaves installFailure_ none.
    setInstallStage(std::nullopt);
    if (failure && failure->kind != InstallFailure::Kind::cancelled)
        setInstallFailure(failure->description());
    co_return failure;
}

void UpdateChecker::cancelInstall() {
    // Only asks: the stage stays set until install_ returns and installAvailableUpdate clears it.
    // With no install running this does nothing.
    if (installStop_)
        installStop_->request_stop();
}

void UpdateChecker::setState(State state) {
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

void UpdateChecker::setInstallStage(std::optional<InstallStage> stage) {
    if (stage == installStage_)
        return;
    installStage_ = stage;
    emit installStageChanged();
}

void UpdateChecker::setInstallFailure(std::optional<QString> failure) {
    if (failure == installFailure_)
        return;
    installFailure_ = std::move(failure);
    emit installFailureChanged();
}

} // namespace orvane::pellmor
