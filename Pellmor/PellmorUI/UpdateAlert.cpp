/*
 * Turns the checker's state into an offer, shows that offer in a modal alert or dialog and carries
 * out the answer. An install runs in a coroutine of its own: the progress window opens first and
 * closes when the install ends, and a failure other than a cancellation leads to an alert that can
 * still open the download. Download addresses from these paths go through openDownload, which
 * refuses what is not https. The checker can change or go away during an install, so the address
 * is copied at the start and the checker is tested again before use.
 */
#include "UpdateAlert.h"

#include "PellmorUIStrings.h"
#include "Platform/Async/NextEventLoopPass.h"
#include "UpdateDialog.h"
#include "UpdateProgressWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace orvane::pellmor::UpdateAlert {
namespace {

Q_LOGGING_CATEGORY(updateAlertLog, "orvane.pellmor.alert")

QString downloadParagraph(const QString& appName, const std::optional<QString>& reason) {
    // The reason is a whole sentence and fills the first "%@", so the text opens with it; the name
    // fills the second.
    if (reason)
        return uiLocalizedFormat("%@ Downloading opens the downloaded archive — drag %@ to the "
                                 "folder it runs from to finish installing it.",
                                 "Second paragraph of the update dialog when the app can't update "
                                 "itself. The first argument is a whole sentence saying why, the "
                                 "second the app's name.",
                                 {*reason, appName});
    return uiLocalizedFormat("Downloading opens the downloaded archive — drag %@ to the folder it "
                             "runs from to finish installing it.",
                             "Second paragraph of the update dialog when the app can't update "
                             "itself. The argument is the app's name.",
                             {appName});
}

void runAlert(QMessageBox* box) {
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
}

void presentInstall(UpdateChecker& checker, const UpdateManifest& manifest, const Opener& open) {
    const QString appName = checker.configuration().appName;
    const QString body = manifest.notes.value_or(uiLocalizedFormat(
        "A newer version is available. %@ can install it and relaunch.",
        "Update dialog text when the update has no release notes. The argument is the app's name.",
        {appName}));
    const int choice =
        UpdateDialog::run(availableTitle(appName, manifest.version), body,
                          {uiLocalized("Update and Relaunch", "Button: install the update in "
                                                              "place and reopen the app."),
                           uiLocalized("Download", "Button: download the update instead."),
                           uiLocalized("Later", "Button: close without updating.")});
    // The choice is the position in the button list above, so the two must stay in step: 0
    // installs, 1 downloads and anything else, such as Later at 2, does nothing.
    if (choice == 0)
        install(checker, open);
    else if (choice == 1)
        openDownload(manifest.url, open);
}

void presentDownload(UpdateChecker& checker, const UpdateManifest& manifest, const Opener& open) {
    const QString appName = checker.configuration().appName;
    const QString notes = manifest.notes.value_or(
        uiLocalized("A newer version is available.",
                    "Update dialog text when a download-only update has no release notes."));
    // The reason can be absent even here, when only the archive is unsuitable; the paragraph then
    // leaves it out.
    const QString body =
        notes + QStringLiteral("\n\n") + downloadParagraph(appName, checker.ineligibilityReason());
    const int choice = UpdateDialog::run(
        availableTitle(appName, manifest.version), body,
        {uiLocalized("Download Archive…", "Button: open the update's download in the browser."),
         uiLocalized("Later", "Button: close without updating.")});
    if (choice == 0)
        openDownload(manifest.url, open);
}

// The parameters are taken by value because the coroutine goes on after install has returned, when
// references to its locals would dangle. The QPointer turns null if the checker is destroyed
// meanwhile.
QCoro::Task<void> runInstall(QPointer<UpdateChecker> checker, std::optional<QUrl> url,
                             Opener open) {
    auto installing = checker->installAvailableUpdate();
    const std::optional<InstallFailure> failure = co_await installing;
    // Closed whatever the outcome, and before the alert, so the two are not on screen together.
    UpdateProgressWindow::shared().close();
    // The checker has to be tested after the await and before it is read for the name. A
    // cancellation was the user's own choice and needs no alert.
    if (!failure || failure->kind == InstallFailure::Kind::cancelled || !checker)
        co_return;
    // Copied before the next suspension: the checker may be gone when the coroutine resumes, and
    // from there on only local values are used.
    const QString appName = checker->configuration().appName;
    // The alert nests a modal loop: leave the install's completion first.
    co_await nextEventLoopPass();
    reportInstallFailure(*failure, appName, url, open);
}

} // namespace

void openInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void openDownload(const QUrl& url, const Opener& open) {
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                       !url.host().isEmpty();
    if (!https) {
        qCWarning(updateAlertLog) << "not opening the update's download address, it is not https:"
                                  << url.toDisplayString();
        return;
    }
    // Calling an empty std::function would throw, so with an absent opener nothing opens.
    if (open)
        open(url);
}

void reportInstallFailure(const InstallFailure& failure, const QString& appName,
                          const std::optional<QUrl>& url, const Opener& open) {
    const QString message = failure.description().value_or(uiLocalizedFormat(
        "The update couldn't be installed. Your copy of %@ is unchanged.",
        "Install failure alert text when the failure has no description. The argument is the "
        "app's name.",
        {appName}));
    std::unique_ptr<QMessageBox> box(makeAlert(
        true, uiLocalized("Couldn't install the update", "Title of the install failure alert."),
        message));
    // makeAlert put in a standard OK button; it goes so that the translated one below can take its
    // place and its object name.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton* ok =
        box->addButton(uiLocalized("OK", "Button: close the alert."), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("updateAlertButton0"));
    box->setDefaultButton(ok);
    // Stays null without an address, which is what lets the test after the alert dereference url.
    QPushButton* download = nullptr;
    if (url) {
        download = box->addButton(
            uiLocalized("Download Archive…", "Button: open the update's download in the browser."),
            QMessageBox::ActionRole);
        download->setObjectName(QStringLiteral("updateAlertButton1"));
    }
    runAlert(box.get());
    if (download && box->clickedButton() == download)
        openDownload(*url, open);
}

Offer offer(const UpdateChecker::State& state, bool canInstallInPlace) {
    using Kind = UpdateChecker::State::Kind;
    switch (state.kind) {
    case Kind::available:
        if (!state.manifest)
            return Offer::none();
        // Both conditions must hold for an install; if either fails, the same manifest is offered
        // as a download.
        if (canInstallInPlace && state.manifest->installableArchive())
            return Offer::install(*state.manifest);
        return Offer::download(*state.manifest);
    case Kind::failed:
        return Offer::failed(state.failure);
    case Kind::upToDate:
        return Offer::upToDate();
    case Kind::idle:
    case Kind::checking:
        return Offer::none();
    }
    return Offer::none();
}

Offer offer(const UpdateChecker& checker) {
    return offer(checker.state(), !checker.ineligibilityReason().has_value());
}

QString availableTitle(const QString& appName, const QString& version) {
    return uiLocalizedFormat("%@ %@ is available",
                             "Title of the update dialog and banner. The arguments are the app's "
                             "name and the new version, e.g. \"Orvane 1.4 is available\".",
                             {appName, version});
}

// The box has no parent, so the caller owns it; the callers here hold it in a unique_ptr. The
// title serves as both window title and main text.
QMessageBox* makeAlert(bool warning, const QString& title, const QString& message) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title,
                                title, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    // This has to come before the search for the informative label, which QMessageBox creates only
    // when informative text is set.
    box->setInformativeText(message);
    // The informative label does not follow setTextFormat; failure texts
    // and versions come from outside and must never render as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setObjectName(QStringLiteral("updateAlertButton0"));
    return box;
}

void present(UpdateChecker& checker, const Opener& open) {
    // A copy, so the manifest handed to the dialogs stays as it was even if the checker moves on
    // while their modal loop runs.
    const Offer current = offer(checker);
    const QString appName = checker.configuration().appName;
    switch (current.kind) {
    case Offer::Kind::none:
        return;
    case Offer::Kind::failed: {
        std::unique_ptr<QMessageBox> box(makeAlert(
            true, uiLocalized("Couldn't check for updates", "Title of the failed check alert."),
            current.failure));
        runAlert(box.get());
        return;
    }
    case Offer::Kind::upToDate: {
        std::unique_ptr<QMessageBox> box(makeAlert(
            false, uiLocalized("You're up to date", "Title of the alert when nothing is newer."),
            uiLocalizedFormat("%@ %@ is the latest version.",
                              "Text of the up-to-date alert. The arguments are the app's name and "
                              "its running version.",
                              {appName, checker.currentVersion()})));
        runAlert(box.get());
        return;
    }
    case Offer::Kind::install:
        presentInstall(checker, *current.manifest, open);
        return;
    case Offer::Kind::download:
        presentDownload(checker, *current.manifest, open);
        return;
    }
}

void install(UpdateChecker& checker, const Opener& open) {
    // The address is needed after the install has changed the checker.
    std::optional<QUrl> url;
    if (const auto update = checker.availableUpdate())
        url = update->url;
    // The window is shown before the task starts because a QCoro task runs at once up to its first
    // suspension; an install that ended there would otherwise close the window before it was
    // opened.
    UpdateProgressWindow::shared().show(checker);
    // The returned task is dropped; the coroutine goes on running without it.
    runInstall(QPointer<UpdateChecker>(&checker), std::move(url), open);
}

} // namespace orvane::pellmor::UpdateAlert
