// Runs work once a shown window has drawn its first frame: what the start
// needs but the user does not see waits until the window is on screen. The
// work runs from the event loop after the window's first exposure (which
// paints it), or after a grace period when it is never exposed (minimised,
// no screen); at most once, and never when this object is gone first.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace orvane {

class AfterFirstFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int graceMilliseconds = 1000;

    // window: shown already, so that it has its platform window.
    AfterFirstFrame(QWidget& window, std::function<void()> work, QObject* parent = nullptr);

    // Runs the work now if it has not run yet.
    void runNow();
    bool hasRun() const { return !work_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    std::function<void()> work_;
    QTimer grace_;
};

} // namespace orvane
