#include "UITest/SyntheticInput.h"

#include "Platform/Async/Clock.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "UITest/AnchorRegistry.h"
#include "UITest/Diagnostics.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace orvane::UITest {

namespace {
bool firstMouseOn = false;

// The window a click or key goes to: raised and made active, as a user's
// click would. A window system answers the activation later (X11 without a
// window manager only after its focus event): input posted before then
// would meet no active window, and shortcuts would not fire. So it waits
// for the activation, briefly, unless the run found that the application
// cannot become active; a window that stays inactive still gets the input.
QCoro::Task<QWindow*> bringUp(QPointer<QWidget> window) {
    if (!window)
        co_return nullptr;
    const QPointer<QWidget> top = window->window();
    if (QApplication::activeWindow() != top && top->isVisible()) {
        top->raise();
        top->activateWindow();
        const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(1000);
        while (!firstMouseOn && top && QApplication::activeWindow() != top &&
               QDateTime::currentDateTimeUtc() < deadline) {
            auto waiting = settle(20);
            co_await std::move(waiting);
        }
    }
    co_return top ? top->windowHandle() : nullptr;
}

// Polls every 10 ms while condition holds, for at most milliseconds.
template <typename Condition> QCoro::Task<> whileSo(Condition condition, int milliseconds) {
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(milliseconds);
    while (condition() && QDateTime::currentDateTimeUtc() < deadline) {
        auto polling = settle(10);
        co_await std::move(polling);
    }
}

// Whether something still moves, fades or plays over control: an
// animation of its own or of a widget around it, or a transition overlay
// drawn above it. Its frame may agree in two polls while such a run is
// stalled by a busy machine, and a click then lands on a control that is
// still on its way (or not yet the one the picture shows).
bool inFlight(const QWidget& control) {
    for (const QWidget* widget = &control; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        const auto* presence = qobject_cast<const InPlacePresence*>(widget->graphicsEffect());
        if (presence && presence->isRunning())
            return true;
        for (const QObject* child : widget->children()) {
            if (const auto* value = qobject_cast<const MotionValue*>(child);
                value && value->isRunning())
                return true;
            // Both overlays delete themselves once played.
            if (qobject_cast<const PresenceTransition*>(child) ||
                qobject_cast<const SnapshotTransition*>(child))
                return true;
        }
    }
    return false;
}

// Input handed to the window system is delivered on a later turn of the
// event loop; a pause counts from its delivery, so that a busy moment of
// the loop cannot end the pause before the input has had its effect.
QCoro::Task<> delivered() {
    auto waiting =
        whileSo([] { return QWindowSystemInterface::windowSystemEventsQueued() > 0; }, 2000);
    co_await std::move(waiting);
}

} // namespace

bool firstMouse() {
    return firstMouseOn;
}

void setFirstMouse(bool on) {
    firstMouseOn = firstMouseOn || on;
}

QCoro::Task<> settle(int milliseconds) {
    auto sleeping = Clock::system().sleep(std::chrono::milliseconds(milliseconds));
    co_await std::move(sleeping);
}

QPoint unitPoint(const QRect& frame, QPointF at) {
    return QPoint(frame.x() + static_cast<int>(frame.width() * at.x()),
                  frame.y() + static_cast<int>(frame.height() * at.y()));
}

QCoro::Task<bool> click(QString id, QPointF at, int count, Qt::KeyboardModifiers modifiers,
                        bool right) {
    const AnchorRegistry& registry = AnchorRegistry::shared();
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(3000);
    std::optional<QRect> previous;
    for (;;) {
        const Anchor anchor = registry.resolve(id);
        if (anchor.onVisibleWindow()) {
            const QRect frame = anchor.frame();
            const QWidget* control = anchor.isRow() ? anchor.view.data() : anchor.widget.data();
            if (previous && *previous == frame && frame.width() > 0 && control &&
                !inFlight(*control))
                break;
            previous = frame;
        }
        if (QDateTime::currentDateTimeUtc() >= deadline)
            break;
        auto polling = settle(150);
        co_await std::move(polling);
    }
    const Anchor anchor = registry.resolve(id);
    if (!anchor.onVisibleWindow()) {
        say(QStringLiteral("uitest: can't find ") + id);
        // The report's line is fixed; the reason goes to the log beside it.
        qWarning().noquote() << "uitest:" << registry.whyNotFound(id);
        co_return false;
    }
    auto clicking = click(anchor.window(), unitPoint(anchor.frame(), at), count, modifiers, right);
    co_return co_await std::move(clicking);
}

QCoro::Task<bool> click(QWidget* window, QPoint point, int count, Qt::KeyboardModifiers modifiers,
                        bool right) {
    const QPointer<QWidget> target = window;
    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    for (int n = 1; n <= count; ++n) {
        auto raising = bringUp(target);
        if (QWindow* const handle = co_await std::move(raising)) {
            const QPointF local = point;
            const QPointF global = handle->mapToGlobal(point);
            QWindowSystemInterface::handleMouseEvent(handle, local, global, button, button,
                                                     QEvent::MouseButtonPress, modifiers);
            QWindowSystemInterface::handleMouseEvent(handle, local, global, Qt::NoButton, button,
                                                     QEvent::MouseButtonRelease, modifiers);
            auto delivering = delivered();
            co_await std::move(delivering);
        }
        auto pause = settle(n == count ? 500 : 120);
        co_await std::move(pause);
    }
    co_return true;
}

QCoro::Task<> key(Qt::Key key, QString text, Qt::KeyboardModifiers modifiers, QWidget* window) {
    QWidget* target = window;
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = mainWindow();
    auto raising = bringUp(target);
    if (QWindow* const handle = co_await std::move(raising)) {
        QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text);
        QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text);
        auto delivering = delivered();
        co_await std::move(delivering);
    }
    auto pause = settle(700);
    co_await std::move(pause);
}

} // namespace orvane::UITest
