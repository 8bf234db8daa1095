// The user-facing end of a check the user asked for: what the checker's state
// offers, the alert or update dialog that shows it, and the user's choice;
// also the one way the interface starts an install in place.
#pragma once

#include "Pellmor/UpdateChecker.h"
#include "Pellmor/UpdateManifest.h"

#include <QString>
#include <QUrl>
#include <functional>

class QMessageBox;

namespace orvane::pellmor::UpdateAlert {

struct Offer {
    enum class Kind { install, download, failed, upToDate, none };
    Kind kind = Kind::none;
    std::optional<UpdateManifest> manifest; // install, download
    QString failure;                        // failed

    static Offer install(UpdateManifest m) { return {Kind::install, std::move(m), {}}; }
    static Offer download(UpdateManifest m) { return {Kind::download, std::move(m), {}}; }
    static Offer failed(QString text) { return {Kind::failed, std::nullopt, std::move(text)}; }
    static Offer upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
    static Offer none() { return {}; }
    bool operator==(const Offer&) const = default;
};

// Hands an address to the browser. Only https addresses ever reach it.
using Opener = std::function<void(const QUrl&)>;

// QDesktopServices::openUrl.
void openInBrowser(const QUrl& url);

// Opens the release's download address with open when it is https; any
// other address comes from a feed that cannot be trusted with it, so
// nothing opens and a warning is logged.
void openDownload(const QUrl& url, const Opener& open);

Offer offer(const UpdateChecker::State& state, bool canInstallInPlace);
// canInstallInPlace is true exactly when the checker knows no reason against.
Offer offer(const UpdateChecker& checker);

// "<appName> <version> is available".
QString availableTitle(const QString& appName, const QString& version);

// Shows the outcome of a finished check and returns once the user has
// answered; nests modal loops. Call it from the event loop (a posted hop in
// a coroutine), never inside the completion that ended the check.
void present(UpdateChecker& checker, const Opener& open = openInBrowser);

// Opens the progress window and starts installing the checker's available
// update in a task of its own; returns at once. A failure is reported in an
// alert offering the download address the update named as the install
// started; a cancellation shows nothing.
void install(UpdateChecker& checker, const Opener& open = openInBrowser);

// The alert of a failed install: the failure's text (a fallback sentence
// when it has none), "OK" and, when url is given, the download button.
// Modal; opens url when the download button is pressed.
void reportInstallFailure(const InstallFailure& failure, const QString& appName,
                          const std::optional<QUrl>& url, const Opener& open);

// A message box whose texts never render as markup (they come from the feed
// or the network): title as text, message as informative text.
QMessageBox* makeAlert(bool warning, const QString& title, const QString& message);

} // namespace orvane::pellmor::UpdateAlert
