// Checkers in a chosen state for the updater window tests, a scripted
// install that reports stages until it is told how to end, and answers to
// modal loops given from the event loop while the loop runs.
#pragma once

#include "Pellmor/UpdateChecker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace orvane::pellmor::testing {

// An install that reports downloading, then waits until finish() or a
// cancellation; stages can be reported from the test at any time.
class ScriptedInstall {
public:
    UpdateChecker::Install install();
    void report(const InstallStage& stage);
    // Ends the install with failure (none: success without quit).
    void finish(std::optional<InstallFailure> failure);
    bool running() const { return running_; }
    bool stopRequested() const { return stopRequested_; }

private:
    StageReport report_;
    std::optional<std::optional<InstallFailure>> result_;
    bool running_ = false;
    bool stopRequested_ = false;
};

// A checker whose feed answers feed (or throws failure when set), running
// version 1.2, for a bundle at bundlePath.
std::unique_ptr<UpdateChecker> makeChecker(const QString& bundlePath, QByteArray feed,
                                           UpdateChecker::Install install = {},
                                           std::optional<QString> failure = std::nullopt);
// The same with a feed that answers what feed holds at each check.
std::unique_ptr<UpdateChecker> makeChecker(const QString& bundlePath,
                                           std::shared_ptr<QByteArray> feed,
                                           UpdateChecker::Install install = {});

// A manifest text for version with the given notes; installable (archive
// and a 64-character digest) when installable is true.
QByteArray feedFor(const QString& version, std::optional<QString> notes, bool installable,
                   const QString& url = QStringLiteral("https://example.org/Orvane-2.0.tar.gz"));

// Runs check on checker to its end.
void checkNow(UpdateChecker& checker);

// What a modal alert or dialog showed.
struct ModalSeen {
    QString className;
    QString objectName;
    QString title;       // message box text or dialog title
    QString message;     // informative text or dialog body
    QStringList buttons; // message box: in the order added; dialog: by index
    bool warning = false;
    bool markupOff = false; // every text label shows plain text
};

// Once a modal widget is active, records it into seen and runs answer on it
// (from the event loop, inside the modal loop). Gives up after timeoutMs.
void answerNextModal(std::function<void(QWidget&)> answer, std::vector<ModalSeen>& seen,
                     int timeoutMs = 10000);

// Clicks the button with objectName in modal, or the message-box button with
// that text.
void clickButton(QWidget& modal, const QString& nameOrText);
// Sends a key press and release to the modal's focus widget.
void pressKey(QWidget& modal, int key);

} // namespace orvane::pellmor::testing
