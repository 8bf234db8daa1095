/*
 * Drives the updater's windows from tests without a network or a person at the screen. The
 * makeChecker overloads wrap canned feed bytes in a fetch coroutine and hand it to checkerWith,
 * which builds an UpdateChecker running version 1.2. ScriptedInstall stands in for the install
 * step and shares its state between a polling coroutine and the test's calls to report and finish.
 * Because a modal loop blocks its caller, answerNextModal has to be called before the window
 * opens; its timer then fires inside that loop, records the window and runs the answer, often
 * through clickButton or pressKey.
 */
#include "UpdateUITestSupport.h"

#include "Platform/Json/Json.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane::pellmor::testing {

using namespace std::chrono_literals;

// The coroutine reads this through the closure each time it resumes, so both the ScriptedInstall
// and the returned function must outlive a running install. Everything runs by polling: a finish
// or a stop request is noticed at the next wake, up to about 5 ms later.
UpdateChecker::Install ScriptedInstall::install() {
    return [this](UpdateManifest, UpdaterConfiguration, QString, QString, StageReport report,
                  std::stop_token stop) -> QCoro::Task<std::optional<InstallFailure>> {
        report_ = std::move(report);
        // Clears the outcome of an earlier run so the object can serve several installs. A finish
        // called before this point is lost, so tests must wait until running is true.
        result_.reset();
        running_ = true;
        stopRequested_ = false;
        while (!result_) {
            // A result is looked at before the stop request. If both arrive during one sleep, the
            // loop ends with the result from finish and stopRequested stays false.
            if (stop.stop_requested()) {
                stopRequested_ = true;
                result_.emplace(InstallFailure::cancelled());
                break;
            }
            co_await QCoro::sleepFor(5ms);
        }
        running_ = false;
        // Drops the callback so that a late report from the test does nothing instead of calling
        // into an install that has ended.
        report_ = nullptr;
        co_return *result_;
    };
}

void ScriptedInstall::report(const InstallStage& stage) {
    if (report_)
        report_(stage);
}

void ScriptedInstall::finish(std::optional<InstallFailure> failure) {
    // Emplacing fills the outer optional even when failure is empty. An empty outer value means
    // still running, while a filled one holding nothing means success.
    result_.emplace(std::move(failure));
}

namespace {

std::unique_ptr<UpdateChecker> checkerWith(const QString& bundlePath, UpdateChecker::Fetch fetch,
                                           UpdateChecker::Install install) {
    UpdaterConfiguration configuration{"Orvane",
                                       testIdentifier,
                                       testTeam,
                                       QUrl("https://updates.example.invalid/feed.json"),
                                       86400,
                                       SwapStrategy::builtIn(),
                                       requiredExecutables(),
                                       nullptr,
                                       "Pellmor.automaticChecks",
                                       "Pellmor.lastCheck"};
    // An empty function, the default in makeChecker, selects the real install; a test that must
    // not run it has to pass its own.
    if (!install)
        install = UpdateChecker::defaultInstall;
    return std::make_unique<UpdateChecker>(configuration, "1.2", SystemVersion{12, 0, 0},
                                           std::move(fetch), std::move(install), bundlePath);
}

} // namespace

std::unique_ptr<UpdateChecker> makeChecker(const QString& bundlePath, QByteArray feed,
                                           UpdateChecker::Install install,
                                           std::optional<QString> failure) {
    return checkerWith(
        bundlePath,
        [feed, failure](QUrl) -> QCoro::Task<QByteArray> {
            // Thrown inside the coroutine body, so the error reaches the checker when it awaits
            // the task, as a failed download would, and not when the fetch is called.
            if (failure)
                throw std::runtime_error(failure->toStdString());
            // A copy: QCoro moves from what co_return names.
            QByteArray answer = feed;
            co_return answer;
        },
        std::move(install));
}

std::unique_ptr<UpdateChecker> makeChecker(const QString& bundlePath,
                                           std::shared_ptr<QByteArray> feed,
                                           UpdateChecker::Install install) {
    return checkerWith(
        bundlePath,
        [feed](QUrl) -> QCoro::Task<QByteArray> {
            // The pointer is followed when the fetch runs, so a test can change the bytes between
            // two checks. The copy keeps the shared bytes intact for the next one.
            QByteArray answer = *feed;
            co_return answer;
        },
        std::move(install));
}

QByteArray feedFor(const QString& version, std::optional<QString> notes, bool installable,
                   const QString& url) {
    json::Value feed = json::Value::object();
    feed["version"] = version.toStdString();
    feed["url"] = url.toStdString();
    if (notes)
        feed["notes"] = notes->toStdString();
    if (installable) {
        feed["archive"] = "https://example.org/Orvane-" + version.toStdString() + ".zip";
        // Only the length is right: the digest isn't computed from an archive, so this feed suits
        // tests with a scripted install.
        feed["sha256"] = std::string(64, 'a');
        feed["archiveSize"] = 1000;
    }
    return QByteArray::fromStdString(feed.dump());
}

void checkNow(UpdateChecker& checker) {
    // A fixed time in place of the clock gives each run the same check date.
    orvane::testing::waitForTask(checker.check(Date::fromUnixSeconds(1'700'000'000)));
}

namespace {

ModalSeen describe(QWidget& modal) {
    ModalSeen seen;
    seen.className = QString::fromLatin1(modal.metaObject()->className());
    seen.objectName = modal.objectName();
    seen.markupOff = true;
    // A label left on Qt's automatic format counts as markup too, since it would render rich text
    // if the string looked like it. Empty labels are ignored.
    for (const QLabel* label : modal.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            seen.markupOff = false;
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        seen.title = box->text();
        seen.message = box->informativeText();
        seen.warning = box->icon() == QMessageBox::Warning;
        for (const QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        return seen;
    }
    seen.title = modal.windowTitle();
    if (auto* message = modal.findChild<QLabel*>("updateDialogMessage"))
        seen.message = message->text();
    // Buttons are numbered from 0 without gaps; the first missing index ends the list.
    for (int index = 0;; ++index) {
        auto* button =
            modal.findChild<QPushButton*>(QStringLiteral("updateDialogButton%1").arg(index));
        if (!button)
            break;
        seen.buttons << button->text();
    }
    return seen;
}

} // namespace

// The caller's seen vector is held by reference and must outlive the timer. Time is counted in
// ticks of 10 ms: with the default 10000, the tick that brings the count to 10010 records the
// failure and stops.
void answerNextModal(std::function<void(QWidget&)> answer, std::vector<ModalSeen>& seen,
                     int timeoutMs) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, waited, timeoutMs, answer = std::move(answer), &seen] {
                         QWidget* modal = QApplication::activeModalWidget();
                         *waited += 10;
                         if (!modal || !modal->isVisible()) {
                             if (*waited > timeoutMs) {
                                 ADD_FAILURE() << "no modal window appeared";
                                 timer->deleteLater();
                                 timer->stop();
                             }
                             return;
                         }
                         // Stopped before the answer runs, because an answer may enter another
                         // event loop, where further ticks would answer a second time.
                         timer->stop();
                         timer->deleteLater();
                         // Recorded first, since the answer may close the window or change its
                         // texts.
                         seen.push_back(describe(*modal));
                         answer(*modal);
                     });
    timer->start(10);
}

// An object name wins over a button text, so a text equal to some button's object name would click
// that button.
void clickButton(QWidget& modal, const QString& nameOrText) {
    if (auto* named = modal.findChild<QAbstractButton*>(nameOrText)) {
        named->click();
        return;
    }
    for (QAbstractButton* button : modal.findChildren<QAbstractButton*>())
        if (button->text() == nameOrText) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << nameOrText.toStdString();
    // Rejecting the dialog ends its modal loop, so a wrong name fails the test instead of hanging
    // it.
    if (auto* dialog = qobject_cast<QDialog*>(&modal))
        dialog->done(QDialog::Rejected);
}

void pressKey(QWidget& modal, int key) {
    // Without a focused child the modal itself gets the keys. Events are sent directly, so they
    // are handled before this returns.
    QWidget* target = modal.focusWidget() ? modal.focusWidget() : &modal;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

} // namespace orvane::pellmor::testing
