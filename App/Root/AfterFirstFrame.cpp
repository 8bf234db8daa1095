#include "Root/AfterFirstFrame.h"

#include <QEvent>

namespace orvane {

AfterFirstFrame::AfterFirstFrame(QWidget& window, std::function<void()> work, QObject* parent)
    : QObject(parent), window_(window.windowHandle()), work_(std::move(work)) {
    if (window_)
        window_->installEventFilter(this);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &AfterFirstFrame::runNow);
    grace_.start(graceMilliseconds);
}

void AfterFirstFrame::runNow() {
    if (!work_)
        return;
    grace_.stop();
    if (window_)
        window_->removeEventFilter(this);
    // Taken first: the work may end in an event loop of its own.
    const std::function<void()> work = std::move(work_);
    work_ = nullptr;
    work();
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    // The widgets paint while the exposure is handled; posted, the work
    // runs once that frame is out.
    if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed() && work_)
        QTimer::singleShot(0, this, &AfterFirstFrame::runNow);
    return QObject::eventFilter(watched, event);
}

} // namespace orvane
