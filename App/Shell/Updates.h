// The application's side of the updater: its feed address and settings, the
// one update checker of the process, whether updating is enabled at all, and
// the pieces the shell hangs it on (the check on every main-window show, the
// "Check for Updates…" command and the banner).
#pragma once

#include "Pellmor/UpdateChecker.h"
#include "PellmorUI/UpdateBanner.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QAction;
class QPalette;
class QWidget;

namespace orvane::Updates {

inline constexpr const char* bundleIdentifier = "app.orvane.app";
inline constexpr const char* feedPath = "/orvane/latest/feed.json";
inline constexpr const char* automaticChecksKey = "Pellmor.automaticChecks";
inline constexpr const char* lastCheckKey = "Pellmor.lastCheck";
// A feed on this machine (plain http) for the test modes; the entry point
// drops it from any other run.
inline constexpr const char* testFeedVariable = "ORVANE_UPDATE_FEED";
// The swap helper inside the bundle; a new copy must carry one too.
inline constexpr const char* swapHelper = "libexec/orvane-update-swap";

// https://<host>/orvane/latest/feed.json; a non-empty feedOverride (a test
// feed) gives the scheme, host and port instead.
QUrl makeManifestURL(const QString& host, const QString& feedOverride);

// The feed address of this build (ORVANE_UPDATE_HOST, or ORVANE_UPDATE_FEED
// in tests), fixed on first use.
const QUrl& manifestURL();

// The updater's settings for this application.
pellmor::UpdaterConfiguration configuration();

// The one checker of the process, created on first use with the running
// bundle's version and the system's, never destroyed: an install whose quit
// was accepted stays suspended inside it until the process ends. Creating
// it finishes a relaunch after an update, removes what a killed swap left
// beside the bundle and sweeps staging left over from installs more than a
// day old (the last two on a worker).
pellmor::UpdateChecker& checker();

// Whether updating is on: the bundle is the released application (not a
// development build under another identifier) and neither a self-test nor a
// screenshot tour was requested on the command line.
bool isEnabled(const std::optional<QString>& identifier, const QStringList& arguments,
               const std::optional<QString>& tourDir);
// isEnabled for this process, read afresh on every call.
bool enabled();

// Starts checkIfDue on the checker when updating is enabled; does not wait.
void startDueCheck();
// Calls startDueCheck whenever window is shown.
void checkOnEveryShow(QWidget& window);

// "Check for Updates…": disabled while updating is off; its action awaits a
// check and then presents the outcome.
QAction* makeCheckForUpdatesAction(QObject* parent);
// What that action runs.
QCoro::Task<void>
checkForUpdatesNow(pellmor::UpdateAlert::Opener open = pellmor::UpdateAlert::openInBrowser);

// Whether the main window shows the update banner at all.
bool showsBanner(bool fullScreen);
// The main window's banner on the checker: the palette's highlight as
// accent, its text colour at 10 % as hairline.
pellmor::UpdateBanner* makeBanner(const QPalette& palette,
                                  pellmor::UpdateBanner::Transition transition, QWidget* parent);

// How the window's banner comes and goes: fading while it moves in from the
// top edge, drawn over the window's content (its slot shrinks as it goes);
// a plain fade under Reduce Motion.
pellmor::UpdateBanner::Transition bannerTransition(std::function<bool()> reduceMotion);

// The banner inside a container of its own, for a slot whose owner shows
// and hides it (full screen): the container is the owner's to show, while
// the banner inside still takes no space without a pending update.
QWidget* makeBannerSlot(const QPalette& palette, pellmor::UpdateBanner::Transition transition,
                        QWidget* parent);

} // namespace orvane::Updates
