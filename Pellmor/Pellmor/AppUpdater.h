// The install in place: eligibility, download into a hidden staging folder
// beside the installed bundle, verification, the hand-off to the swap
// process, and the quit that lets the swap run.
#pragma once

#include "InstallFailure.h"
#include "Platform/CodeSignature/CodeSignature.h"
#include "UpdateDownload.h"
#include "UpdateManifest.h"
#include "UpdaterConfiguration.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace orvane::pellmor::AppUpdater {

// The common beginning of the staging folder's and the staged copy's names.
inline constexpr const char* stagingPrefix = ".pellmor-";
// The beginning of a download's staging folder's name.
inline constexpr const char* downloadPrefix = ".pellmor-download-";

// What an archive of unannounced size may not leave free on the volume; of
// the rest, half is for the archive, half for its expansion.
inline constexpr std::int64_t freeSpaceMargin = 256LL * 1024 * 1024;

// Bytes free to this user on the volume that holds path; none when unknown.
std::optional<std::int64_t> volumeFreeBytes(const QString& path);

// Asks the application to quit; true when it accepted (it will end), false
// when a window or a filter refused.
using QuitRequest = std::function<bool()>;

// Sends QEvent::Quit to the application object.
bool requestApplicationQuit();

// What an install relies on beyond the configuration: how it asks the
// application to quit, the key a new copy must be signed with, and how it
// learns the room left beside the bundle.
struct InstallHooks {
    QuitRequest quit = requestApplicationQuit;
    QByteArray anchorKey = CodeSignature::pinnedKey();
    std::function<std::optional<std::int64_t>(const QString&)> freeBytes = volumeFreeBytes;
};

// Replaces the running bundle with the manifest's release. Returns the
// failure; none when the quit was refused (the application keeps running).
// When the quit is accepted the sequence is never resumed: the process ends.
QCoro::Task<std::optional<InstallFailure>>
installUpdate(UpdateManifest manifest, UpdaterConfiguration configuration, QString runningVersion,
              QString bundlePath, StageReport report, std::stop_token stop = {},
              InstallHooks hooks = {});

// Runs action from the event loop's next pass.
void quitSoon(std::function<void()> action);

// Finishes or undoes a swap that was killed half-way: removes the staged
// copies beside the bundle that no waiting swap holds (the installed path
// always holds a whole bundle, the previous or the new one), and the
// download folders of installs that were killed (no running install holds
// them). Blocks on the file system; run it off the window's thread.
void finishInterruptedSwaps(const QString& bundlePath);

// Deletes entries beside the bundle whose names start with one of prefixes
// and that were created more than ageSeconds before now, except a staged
// copy a waiting swap holds. Blocks on the file system.
void sweepStaleStaging(const QString& bundlePath, const QStringList& prefixes, double ageSeconds,
                       const QDateTime& now);

} // namespace orvane::pellmor::AppUpdater
