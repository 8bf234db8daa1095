/*
 * Runs the UI test as one coroutine: it prepares the player and the library, passes a single
 * RunState by reference through three groups of stations in turn, then restores and compares. The
 * state and the snapshot it points to live in this coroutine's frame, so they outlast every
 * station awaited here. The exit status is 1 without a window, when the link leaves no entry, or
 * when the reporter counted a failure.
 */
#include "UITest/UITestRun.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/Desktop.h"
#include "Player/PlayerModel.h"
#include "SelfTest/CheckReporter.h"
#include "SelfTest/SelfTestFixtures.h"
#include "SelfTest/SelfTestRun.h"
#include "SelfTest/SelfTestWait.h"
#include "UITest/AddVideosStations.h"
#include "UITest/CardsAndDropsStations.h"
#include "UITest/Diagnostics.h"
#include "UITest/LibrarySnapshot.h"
#include "UITest/NowPlayingStations.h"
#include "UITest/RunState.h"
#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QDateTime>
#include <QTreeView>

namespace orvane::UITest {

namespace {

// Looks every 100 ms and once more after the loop, so a window that appears during the last nap
// still counts.
QCoro::Task<QWidget*> awaitMainWindow(double seconds) {
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(qint64(seconds * 1000));
    while (!mainWindow() && QDateTime::currentDateTimeUtc() < deadline) {
        auto napping = settle(100);
        co_await std::move(napping);
    }
    co_return mainWindow();
}

} // namespace

QCoro::Task<int> run(PlayerModel& model, QString url, UITestServices services) {
    setReportStream(services.out);
    CheckReporter reporter(services.out);
    Library& library = model.library();
    Downloads& downloads = *services.downloads;
    Clock& clock = Clock::system();

    model.setIsMuted(true);
    downloads.setPaused(true);
    // Taken before the link is opened, so that what the opening and the stations add shows up as a
    // difference later.
    const LibrarySnapshot snapshot = LibrarySnapshot::take(library);

    auto finding = awaitMainWindow(services.windowWait);
    QWidget* const window = co_await std::move(finding);
    if (!window) {
        say(QStringLiteral("uitest: no window"));
        co_return 1;
    }
    // The values follow the field order of RunState; a field added in the middle there needs its
    // value at the same place here. The null is sidebarList, which the sidebar stations fill in.
    RunState state{model,
                   downloads,
                   reporter,
                   window,
                   false,
                   QString(),
                   nullptr,
                   &snapshot,
                   services.defaults ? services.defaults : &Defaults::standard(),
                   SelfTestFixtures::load(services.environment).playlist};

    window->raise();
    window->activateWindow();
    auto activating =
        SelfTest::wait(clock, 8, [&] { return QApplication::activeWindow() != nullptr; });
    state.active = co_await std::move(activating);
    if (!state.active) {
        say(QStringLiteral("uitest: Orvane isn't the active app") +
            (Desktop::screenLocked() ? QStringLiteral(" (the screen is locked)") : QString()) +
            QStringLiteral("; clicks go to inactive windows"));
        // Makes later clicks and keys skip the wait for activation, which could otherwise cost up
        // to 1 s for each click on an inactive window. The run goes on and no check fails for
        // this.
        setFirstMouse(true);
    }
    window->resize(1440, 880);

    auto opening = model.open(url);
    co_await std::move(opening);
    // The result is left unread: a video that is not playing after 20 s does not end the run. The
    // entry id tested next decides whether the link opened.
    auto playing = SelfTest::wait(clock, 20, [&] { return model.isPlaying(); });
    co_await std::move(playing);
    if (!model.entryID()) {
        state.check(QStringLiteral("open"), false, model.error().value_or(QString()));
        co_return 1;
    }
    state.fixture = *model.entryID();
    auto settling = settle(800);
    co_await std::move(settling);

    auto first = nowPlayingStations(state);
    co_await std::move(first);
    auto second = addVideosStations(state);
    co_await std::move(second);
    auto third = cardsAndDropsStations(state);
    co_await std::move(third);

    // Restoring comes before the comparison, so the check below reports only what could not be put
    // back. Both calls get the opened video's key.
    snapshot.restore(library, state.fixture);
    downloads.setPaused(false);
    const QStringList changed = snapshot.differences(library, state.fixture);
    const bool queueEmpty = downloads.queue().empty();
    // Passes only with no differences and an empty queue; the detail joins both, as in "a, b,
    // downloads queued".
    state.check(
        QStringLiteral("left as found"), changed.isEmpty() && queueEmpty,
        (changed + (queueEmpty ? QStringList() : QStringList{QStringLiteral("downloads queued")}))
            .join(QStringLiteral(", ")));
    reporter.summary();
    // These steps come before the return because the runner ends the process right after it. They
    // follow the comparison, so a change made here does not count as a difference.
    model.persistPosition();
    library.waitForWholeFile();
    co_return reporter.failures() == 0 ? 0 : 1;
}

StartModeRunners::Runner runner(UITestServices services) {
    return [services](PlayerModel& model, QString url) -> QCoro::Task<> {
        // The copy lives in the coroutine's frame. The captured services belong to the closure,
        // which might be gone when the run resumes and exit is needed.
        const UITestServices own = services;
        auto running = run(model, std::move(url), own);
        const int status = co_await std::move(running);
        if (own.exit)
            own.exit(status);
        else
            SelfTest::endProcess(status);
    };
}

} // namespace orvane::UITest
