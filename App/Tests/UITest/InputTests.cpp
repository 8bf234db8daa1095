// Clicks and keys as window-system input: the point inside a control, the
// wait for a moving control, zero width and hidden windows, double and
// right clicks, a Ctrl shortcut and typing into the focused field.
#include "TaskOutcome.h"
#include "UITest/SyntheticInput.h"
#include "UITestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <optional>
#include <thread>

namespace orvane::UITest::testing {
namespace {

using namespace std::chrono_literals;

// The target covers (100, 50) to (299, 89) in the window, so its middle is (200, 70) there and
// (100, 20) in its own coordinates. The tests below use both forms.
class InputTest : public UITestCase {
protected:
    void SetUp() override {
        UITestCase::SetUp();
        window.setObjectName(QStringLiteral("main"));
        window.resize(600, 400);
        recorder->setObjectName(QStringLiteral("target"));
        recorder->setGeometry(100, 50, 200, 40);
    }
    QWidget window;
    InputRecorder* recorder = new InputRecorder(&window);
};

TEST_F(InputTest, UnitPointCountsFromTheTopLeft) {
    const QRect frame(100, 50, 200, 40);
    const struct {
        QPointF at;
        QPoint point;
    } cases[] = {
        {{0.5, 0.5}, {200, 70}},
        {{0.96, 0.5}, {292, 70}},
        {{0.5, 0.3}, {200, 62}},
        {{0.0, 0.0}, {100, 50}},
    };
    // The fraction is scaled by the size and added to the top left: 100 + 0.96 * 200 = 292 across
    // and 50 + 0.3 * 40 = 62 down. A y of 0.3 is thus nearer the top edge, not the bottom.
    for (const auto& c : cases)
        EXPECT_EQ(unitPoint(frame, c.at), c.point) << c.at.x() << "," << c.at.y();
}

TEST_F(InputTest, ClickLandsAtTheUnitPointOfTheControl) {
    showWindow(window);
    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"), {0.96, 0.5})));
    ASSERT_EQ(recorder->presses.size(), 1u);
    // The recorder notes presses in its own coordinates: 0.96 * 200 = 192 and 0.5 * 40 = 20.
    EXPECT_EQ(recorder->presses[0], QPoint(192, 20));
    EXPECT_EQ(recorder->releases, 1);
    EXPECT_EQ(recorder->lastButton, Qt::LeftButton);
}

TEST_F(InputTest, ClickWaitsForAMovingControlToSettle) {
    showWindow(window);
    // Moves 20 points every 50 ms for about half a second, then stays.
    int steps = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        // Ten ticks move the target from x 100 to 300; the eleventh stops the timer.
        if (++steps > 10)
            mover.stop();
        else
            recorder->move(recorder->x() + 20, recorder->y());
    });
    mover.start(50);
    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"))));
    // The final position shows that the click ended after the last move. The press at the target's
    // own middle shows that it was aimed at where the target came to rest, not at where it was
    // first found.
    EXPECT_EQ(recorder->pos(), QPoint(300, 50));
    ASSERT_EQ(recorder->presses.size(), 1u);
    EXPECT_EQ(recorder->presses[0], QPoint(100, 20));
}

TEST_F(InputTest, ZeroWidthControlIsClickedOnlyAfterTheDeadline) {
    showWindow(window);
    // The width stays zero, so waiting for a usable size can't succeed. The click then goes ahead
    // at the deadline of about three seconds and still returns true; the upper limit leaves room
    // for a slow machine.
    recorder->resize(0, 40);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"))));
    EXPECT_GE(elapsed.elapsed(), 3000);
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST_F(InputTest, ControlInAHiddenWindowIsNotFound) {
    showWindow(window);
    window.hide();
    ReportCapture report;
    // The target has been on screen, but its window is hidden now, and that counts as not found. A
    // name that was never used ends in the same message.
    EXPECT_FALSE(waitForTask(click(QStringLiteral("target"))));
    EXPECT_EQ(report.lines(), QStringList{QStringLiteral("SELFTEST uitest: can't find target")});
    EXPECT_TRUE(recorder->presses.empty());

    EXPECT_FALSE(waitForTask(click(QStringLiteral("never-shown"))));
    EXPECT_EQ(report.lines().last(), QStringLiteral("SELFTEST uitest: can't find never-shown"));
}

TEST_F(InputTest, TwoClicksMakeADoubleClickAndARightClickAContextMenu) {
    showWindow(window);
    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"), {0.5, 0.5}, 2)));
    EXPECT_EQ(recorder->doubleClicks, 1);
    EXPECT_EQ(recorder->contextMenus, 0);

    // The last argument asks for the right button, and the context menu event has to come with it.
    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"), {0.5, 0.5}, 1, Qt::NoModifier, true)));
    EXPECT_EQ(recorder->lastButton, Qt::RightButton);
    EXPECT_EQ(recorder->contextMenus, 1);

    EXPECT_TRUE(waitForTask(click(QStringLiteral("target"), {0.5, 0.5}, 1, Qt::ControlModifier)));
    EXPECT_EQ(recorder->lastModifiers, Qt::ControlModifier);
    // The single Ctrl click lands on the same point as the clicks before it, yet must not be
    // joined with them into another double click.
    EXPECT_EQ(recorder->doubleClicks, 1);
}

TEST_F(InputTest, ClickOnAButtonTriggersIt) {
    auto* button = new QPushButton(QStringLiteral("Add"), &window);
    button->setObjectName(QStringLiteral("add"));
    button->setGeometry(20, 200, 80, 30);
    showWindow(window);
    QSignalSpy clicked(button, &QPushButton::clicked);
    EXPECT_TRUE(waitForTask(click(QStringLiteral("add"))));
    EXPECT_EQ(clicked.count(), 1);
}

// Notes when the watched widget gets its mouse release.
class ReleaseClock : public QObject {
public:
    // Keeps a reference to the clock, so the clock must outlive this filter.
    explicit ReleaseClock(const QElapsedTimer& clock) : clock_(clock) {}
    std::optional<qint64> releasedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            releasedAt = clock_.elapsed();
        // The base class filter returns false, so the release still reaches the watched widget and
        // is counted there.
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
};

TEST_F(InputTest, TheClickPauseCountsFromTheClicksDeliveryWhenTheLoopIsBusy) {
    showWindow(window);
    QElapsedTimer clock;
    clock.start();
    ReleaseClock release(clock);
    recorder->installEventFilter(&release);

    // The click is handed over while the loop is busy for longer than the
    // pause: its effect must still come before the pause ends.
    std::optional<QCoro::Task<bool>> clicking;
    QTimer::singleShot(0, &window, [&] {
        // A QCoro task starts running as soon as it is called, so the click is already handed over
        // when the sleep begins to block the loop.
        clicking.emplace(click(&window, QPoint(200, 70)));
        std::this_thread::sleep_for(800ms);
    });
    ASSERT_TRUE(waitUntil([&] { return clicking.has_value(); }));
    EXPECT_TRUE(waitForTask(std::move(*clicking)));
    const qint64 ended = clock.elapsed();
    ASSERT_TRUE(release.releasedAt) << "the click ended before it was delivered";
    // Counted from the call, the pause would be used up by the 800 ms sleep, and the task could
    // end right after the release. At least 500 ms between the two shows that the count starts at
    // delivery.
    EXPECT_GE(ended - *release.releasedAt, 500);
    EXPECT_EQ(recorder->releases, 1);
}

TEST_F(InputTest, CtrlKeyFiresTheWindowShortcutAndPlainKeysType) {
    auto* field = new QLineEdit(&window);
    field->setGeometry(20, 300, 200, 30);
    auto* save = new QAction(QStringLiteral("Save…"), &window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // A shortcut works in its window only once the action belongs to a widget there; creating the
    // action with the window as parent is not enough.
    window.addAction(save);
    showWindow(window);
    // Typed text goes to the focused widget, so the field needs the focus before the keys are
    // sent.
    field->setFocus();
    QSignalSpy triggered(save, &QAction::triggered);

    waitForTask(key(Qt::Key_D, QStringLiteral("d"), Qt::ControlModifier));
    EXPECT_EQ(triggered.count(), 1);
    // The shortcut uses up the key press, so no "d" may end up in the field although the key
    // carries that text.
    EXPECT_TRUE(field->text().isEmpty());

    // The window is given as the target here, and the text still arrives in the field that has the
    // focus.
    waitForTask(key(Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, &window));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(InputTest, FirstMouseOnceSetStaysSet) {
    setFirstMouse(true);
    // Passing false after true has no effect: the setting can be turned on but not off again this
    // way.
    setFirstMouse(false);
    EXPECT_TRUE(firstMouse());
}

} // namespace
} // namespace orvane::UITest::testing
