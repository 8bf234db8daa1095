#include "AppUpdater.h"

#include "ArchiveExpander.h"
#include "InstallEligibility.h"
#include "PellmorStrings.h"
#include "Platform/Async/Worker.h"
#include "Platform/Defaults/Defaults.h"
#include "Posix/TreeRemoval.h"
#include "StagedCopyLock.h"
#include "SwapLauncher.h"
#include "UpdateVerification.h"
#include "WindowsAcrossUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane::pellmor::AppUpdater {
namespace {

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Removes a tree on a worker: a staging folder can be large, and the window's
// thread never waits on the disk.
QCoro::Task<void> removeOffThread(QString path) {
    if (path.isEmpty())
        co_return;
    auto removing = runOnWorker(
        [native = QFile::encodeName(path).toStdString()] { posix::removeTree(native); });
    co_await removing;
}

bool hasRoomFor(const QString& folder, std::int64_t bytes) {
    const auto free = volumeFreeBytes(folder);
    return !free || *free >= bytes;
}

// The most an archive of unannounced size may bring: what leaves the margin
// free once it and its expansion are in; none when there is no such room.
std::optional<std::int64_t> unannouncedLimit(std::optional<std::int64_t> free) {
    if (!free)
        return UpdateDownload::maxArchiveBytes;
    if (*free <= freeSpaceMargin)
        return std::nullopt;
    const std::int64_t half = (*free - freeSpaceMargin) / 2;
    if (half < 1)
        return std::nullopt;
    return std::min(half, UpdateDownload::maxArchiveBytes);
}

// The download folders beside the bundle that no running install holds:
// what a killed install left, up to a whole archive.
void removeKilledDownloads(const QString& bundlePath) {
    const QDir folder = QFileInfo(bundlePath).absoluteDir();
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(downloadPrefix)))
            continue;
        const QFileInfo entry(folder.filePath(name));
        // Held while the tree goes, so that no install can take it meanwhile.
        UniqueFd held;
        if (entry.isDir() && !entry.isSymLink()) {
            held = StagedCopyLock::lock(entry.filePath());
            if (!held)
                continue;
        }
        posix::removeTree(QFile::encodeName(entry.filePath()).toStdString());
    }
}

InstallFailure noRoom() {
    return InstallFailure::install(
        localized("the volume doesn't have room for the update",
                  "Reason inside \"Couldn't replace the installed app: %@\"."));
}

struct Verified {
    std::optional<InstallFailure> failure;
    QString app;
};

// The checks between the download and the hand-off; they read and expand
// the archive, so they run on a worker.
Verified verify(const UpdateManifest& manifest, const UpdaterConfiguration& configuration,
                const QString& runningVersion, const QString& staging,
                const QByteArray& anchorKey) {
    const QString archive = staging + QStringLiteral("/update.zip");
    const auto digest = UpdateVerification::sha256OfFile(archive);
    if (!digest)
        return {InstallFailure::install(
                    localized("the downloaded archive couldn't be read back",
                              "Reason inside \"Couldn't replace the installed app: %@\".")),
                {}};
    if (!UpdateVerification::digestMatches(*digest, manifest.sha256.value_or(QString())))
        return {InstallFailure::hashMismatch(), {}};
    const auto needed = ArchiveExpander::expandedSize(archive);
    if (!needed)
        return {InstallFailure::unreadableArchive(), {}};
    if (!hasRoomFor(staging, *needed))
        return {noRoom(), {}};
    const QString expanded = staging + QStringLiteral("/expanded");
    switch (ArchiveExpander::expand(archive, expanded)) {
    case ArchiveExpander::Expansion::expanded:
        break;
    case ArchiveExpander::Expansion::unreadable:
        return {InstallFailure::unreadableArchive(), {}};
    case ArchiveExpander::Expansion::unsafeMode:
        // The signer never signs such a mode: this is not the signed bundle.
        return {InstallFailure::signature(localized(
                    "its contents don't match its signature",
                    "Reason inside \"The download isn't correctly signed: %@\"; \"its\" is the "
                    "downloaded app's.")),
                {}};
    }
    const auto app = UpdateVerification::findApp(expanded);
    if (!app)
        return {InstallFailure::noAppInArchive(), {}};
    const QString requirement = UpdateVerification::requirementString(
        configuration.bundleIdentifier, configuration.teamIdentifier);
    if (auto failure = UpdateVerification::verifySignature(*app, requirement, anchorKey))
        return {failure, {}};
    if (auto failure = UpdateVerification::checkNewer(*app, runningVersion))
        return {failure, {}};
    if (auto failure = UpdateVerification::checkAnnounced(*app, manifest.version))
        return {failure, {}};
    if (auto failure =
            UpdateVerification::checkRequiredExecutables(configuration.requiredExecutables, *app))
        return {failure, {}};
    return {std::nullopt, *app};
}

// Moves the verified bundle beside the installed one and starts the swap.
// On a failure the staged copy is removed again.
std::optional<InstallFailure> handOff(const QString& verified, const QString& installed,
                                      const SwapStrategy& swap, QString& stagedOut) {
    const QString folder = QFileInfo(installed).absolutePath();
    const QString staged = folder + QLatin1Char('/') + QLatin1String(stagingPrefix) +
                           QStringLiteral("staged-") + newUuidText() + QStringLiteral(".app");
    if (::rename(QFile::encodeName(verified).constData(), QFile::encodeName(staged).constData()) !=
        0)
        return InstallFailure::install(errnoText());

    const pid_t pid = ::getpid();
    const QString relaunch = SwapLauncher::runningExecutableInBundle(installed);
    try {
        if (const auto& helper = swap.helperInfo())
            SwapLauncher::launchHelper(*swap.helperURL(installed), helper->arguments, pid, staged,
                                       installed, relaunch);
        else
            SwapLauncher::startBuiltIn(SwapLauncher::builtInArguments(pid, staged, installed),
                                       relaunch);
    } catch (const std::exception& error) {
        stagedOut = staged;
        return InstallFailure::install(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

// Suspends the install until the quit has been tried; resumes it only when
// the quit was refused.
struct QuitAttempt {
    QuitRequest quit;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        quitSoon([waiter, quit = quit] {
            if (!quit())
                waiter.resume();
        });
    }
    void await_resume() const noexcept {}
};

// Download, verification and hand-off inside the staging folder; the caller
// removes the folder, whatever the outcome.
QCoro::Task<std::optional<InstallFailure>>
stageAndHandOff(const UpdateManifest& manifest, const InstallableArchive& archive,
                const UpdaterConfiguration& configuration, const QString& runningVersion,
                const QString& bundlePath, const QString& stagingPath, const StageReport& report,
                std::stop_token stop, const QByteArray& anchorKey, std::int64_t mostBytes) {
    auto downloading = UpdateDownload::download(archive.url, manifest.archiveSize,
                                                stagingPath + QStringLiteral("/update.zip"), report,
                                                stop, mostBytes);
    if (auto failure = co_await downloading)
        co_return failure;

    report(InstallStage::verifying());
    auto verifying = runOnWorker([manifest, configuration, runningVersion, stagingPath, anchorKey] {
        return verify(manifest, configuration, runningVersion, stagingPath, anchorKey);
    });
    const Verified verified = co_await verifying;
    if (verified.failure)
        co_return verified.failure;
    if (stop.stop_requested())
        co_return InstallFailure::cancelled();

    report(InstallStage::relaunching());
    QString leftover;
    auto failure = handOff(verified.app, bundlePath, configuration.swap, leftover);
    if (failure) {
        auto removing = removeOffThread(leftover);
        co_await removing;
    }
    co_return failure;
}

} // namespace

bool requestApplicationQuit() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return false;
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(application, &quit);
    return quit.isAccepted();
}

void quitSoon(std::function<void()> action) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

QCoro::Task<std::optional<InstallFailure>>
installUpdate(UpdateManifest manifest, UpdaterConfiguration configuration, QString runningVersion,
              QString bundlePath, StageReport report, std::stop_token stop, InstallHooks hooks) {
    if (auto reason = InstallEligibility::ineligibilityReason(configuration.appName, bundlePath,
                                                              InstallEligibility::isSandboxed()))
        co_return InstallFailure::notEligible(*reason);
    const auto archive = manifest.installableArchive();
    if (!archive)
        co_return InstallFailure::notEligible(
            localized("This update doesn't publish an archive the app can install.",
                      "Why an update can't be installed in place."));
    if (const auto helper = configuration.swap.helperURL(bundlePath)) {
        const QFileInfo info(*helper);
        if (!info.isFile() || !info.isExecutable())
            co_return InstallFailure::notEligible(
                localized("The updater helper is missing from this build.",
                          "Why an update can't be installed in place."));
    }

    Defaults& defaults = configuration.defaults ? *configuration.defaults : Defaults::standard();
    // A swap from an earlier install whose quit was refused still waits for
    // this process to end: ask to quit again rather than start a second one.
    if (!StagedCopyLock::swapPendingBeside(bundlePath)) {
        const QString folder = QFileInfo(bundlePath).absolutePath();
        // Room for the archive and at least as much again expanded; the
        // expansion's exact need is checked once the archive is in.
        const std::optional<std::int64_t> free = hooks.freeBytes(folder);
        std::int64_t mostBytes = UpdateDownload::maxArchiveBytes;
        if (manifest.archiveSize) {
            if (free && *free < 2 * std::max<std::int64_t>(0, *manifest.archiveSize))
                co_return noRoom();
        } else {
            // Without an announced size, the archive is bounded by the room
            // left, not by the largest archive allowed.
            const std::optional<std::int64_t> limit = unannouncedLimit(free);
            if (!limit)
                co_return noRoom();
            mostBytes = *limit;
        }
        const QString stagingPath =
            folder + QLatin1Char('/') + QLatin1String(downloadPrefix) + newUuidText();
        if (::mkdir(QFile::encodeName(stagingPath).constData(), 0700) != 0)
            co_return InstallFailure::install(errnoText());
        // Held for the whole install: a folder nobody holds is a killed
        // install's, removed at the next start.
        const UniqueFd held = StagedCopyLock::lock(stagingPath);
        auto staging =
            stageAndHandOff(manifest, *archive, configuration, runningVersion, bundlePath,
                            stagingPath, report, stop, hooks.anchorKey, mostBytes);
        const auto failure = co_await staging;
        auto removing = removeOffThread(stagingPath);
        co_await removing;
        if (failure)
            co_return failure;
    } else {
        report(InstallStage::relaunching());
    }

    WindowsAcrossUpdate::keep(defaults);
    co_await QuitAttempt{std::move(hooks.quit)};
    WindowsAcrossUpdate::cancel(defaults);
    co_return std::nullopt;
}

void finishInterruptedSwaps(const QString& bundlePath) {
    StagedCopyLock::removeLeftovers(bundlePath);
    removeKilledDownloads(bundlePath);
}

std::optional<std::int64_t> volumeFreeBytes(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

void sweepStaleStaging(const QString& bundlePath, const QStringList& prefixes, double ageSeconds,
                       const QDateTime& now) {
    const QDir folder = QFileInfo(bundlePath).absoluteDir();
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const QString& prefix) { return name.startsWith(prefix); }))
            continue;
        const QFileInfo entry(folder.filePath(name));
        const QDateTime created = entry.birthTime();
        if (!created.isValid() || created.msecsTo(now) <= ageSeconds * 1000)
            continue;
        // A staged copy a swap helper still holds is not stale, however old.
        if (entry.isDir() && !entry.isSymLink() && !StagedCopyLock::lock(entry.filePath()) &&
            name.startsWith(QLatin1String(stagingPrefix) + QStringLiteral("staged-")))
            continue;
        posix::removeTree(QFile::encodeName(entry.filePath()).toStdString());
    }
}

} // namespace orvane::pellmor::AppUpdater
