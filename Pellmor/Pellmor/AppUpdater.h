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
#include <functional>
#include <optional>
#include <stop_token>

namespace orvane::pellmor::AppUpdater {

// The common beginning of the staging folder's and the staged copy's names.
inline constexpr const char* stagingPrefix = ".pellmor-";

// Asks the application to quit; true when it accepted (it will end), false
// when a window or a filter refused.
using QuitRequest = std::function<bool()>;

// Sends QEvent::Quit to the application object.
bool requestApplicationQuit();

// What an install relies on beyond the configuration: how it asks the
// application to quit, and the key a new copy must be signed with.
struct InstallHooks {
    QuitRequest quit = requestApplicationQuit;
    QByteArray anchorKey = CodeSignature::pinnedKey();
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
// always holds a whole bundle, the previous or the new one). Blocks on the
// file system; run it off the window's thread.
void finishInterruptedSwaps(const QString& bundlePath);

// Deletes entries beside the bundle whose names start with one of prefixes
// and that were created more than ageSeconds before now, except a staged
// copy a waiting swap holds. Blocks on the file system.
void sweepStaleStaging(const QString& bundlePath, const QStringList& prefixes, double ageSeconds,
                       const QDateTime& now);

} // namespace orvane::pellmor::AppUpdater
