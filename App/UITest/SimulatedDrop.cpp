/*
 * Turns a control's identifier into a window point, finds the widget there that takes drops and
 * sends it the drag events one by one through QApplication::sendEvent, so each handler has run
 * when the call returns. One QMimeData, owned by drop() for its whole length, serves all three
 * events, which only borrow it. The enter event settles who the target is; move and drop then go
 * to that widget, which may be a parent of the first candidate.
 */
#include "UITest/SimulatedDrop.h"

#include "UITest/AnchorRegistry.h"
#include "UITest/Diagnostics.h"
#include "UITest/SyntheticInput.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPointer>
#include <QWidget>

namespace orvane::UITest {

namespace {

constexpr Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Walks the tree depth first and overwrites last at each match, so a child wins over its parent
// and a later sibling over an earlier one. A widget that is hidden or misses the point ends its
// whole branch.
void collect(QWidget* widget, QPoint point, QWidget* window, QWidget*& last) {
    if (!widget->isVisible())
        return;
    // A child at (10, 20) in a panel at (100, 50) of the window gets bounds starting at (110, 70),
    // comparable with point at any depth.
    const QRect bounds(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!bounds.contains(point))
        return;
    if (widget->acceptDrops() && widget->isEnabled())
        last = widget;
    for (QObject* child : widget->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            collect(static_cast<QWidget*>(child), point, window, last);
}

// Notes which widget the application last handed a drag-enter to: Qt hands
// an enter nobody accepted up the parents that take drops, and stops at the
// one that accepts.
class EnterWatcher final : public QObject {
    Q_OBJECT
public:
    EnterWatcher() { qApp->installEventFilter(this); }
    ~EnterWatcher() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter && watched->isWidgetType())
            last = static_cast<QWidget*>(watched);
        // False lets the event travel on to the widget; true would swallow the enter before anyone
        // could accept it.
        return false;
    }
};

} // namespace

std::unique_ptr<QMimeData> mimeData(const Payload& payload) {
    auto data = std::make_unique<QMimeData>();
    if (const auto* text = std::get_if<QString>(&payload))
        data->setText(*text);
    else
        data->setUrls({std::get<QUrl>(payload)});
    return data;
}

QWidget* dropCandidate(QWidget* window, QPoint point) {
    QWidget* last = nullptr;
    if (window)
        collect(window, point, window, last);
    return last;
}

QCoro::Task<bool> drop(Payload payload, QString id, QWidget* window, QPoint offset) {
    const Anchor anchor = AnchorRegistry::shared().resolve(id);
    if (!anchor.isLive()) {
        say(QStringLiteral("uitest: can't find ") + id);
        co_return false;
    }
    const QPointer<QWidget> destination = window;
    // A frame at (100, 50) of 200 x 40 has its integer centre at (199, 69); an offset of (0, 30)
    // aims at (199, 99).
    const QPoint point = anchor.frame().center() + offset;
    QPointer<QWidget> candidate = dropCandidate(destination, point);
    if (!candidate) {
        say(QStringLiteral("uitest: nothing takes drops at ") + id);
        co_return false;
    }
    const std::unique_ptr<QMimeData> data = mimeData(payload);

    QPointer<QWidget> target;
    {
        // The watcher lives for this one send, so the application-wide filter is gone before the
        // pauses below.
        EnterWatcher watcher;
        QDragEnterEvent enter(candidate->mapFrom(destination, point), offered, data.get(),
                              Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(candidate, &enter);
        if (enter.isAccepted() && watcher.last)
            target = watcher.last;
    }
    if (!target) {
        say(QStringLiteral("uitest: ") + className(candidate) +
            QStringLiteral(" refused the drag at ") + id);
        co_return false;
    }
    QDragMoveEvent move(target->mapFrom(destination, point), offered, data.get(), Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &move);

    auto hovering = settle(200);
    co_await std::move(hovering);
    bool accepted = false;
    // The event loop ran during the pause, so the target or the window may have been deleted;
    // accepted then stays false.
    if (target && destination) {
        QDropEvent dropped(QPointF(target->mapFrom(destination, point)), offered, data.get(),
                           Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        accepted = dropped.isAccepted();
    }
    auto after = settle(600);
    co_await std::move(after);
    co_return accepted;
}

} // namespace orvane::UITest

#include "SimulatedDrop.moc"
