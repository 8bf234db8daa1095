// Watches a window's pointer activity (moves, drags, scrolling) while the
// player is in full screen. It filters the window-system window's events,
// so moves arrive without the widgets' mouse tracking, and passes every
// event on unchanged.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

namespace orvane {

class MouseMonitor : public QObject {
    Q_OBJECT
public:
    MouseMonitor(QWindow* window, std::function<void()> onActivity);
    ~MouseMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    std::function<void()> onActivity_;
};

} // namespace orvane
