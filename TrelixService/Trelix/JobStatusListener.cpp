/*
 * Receives a job's progress and log messages, converts them to events and passes them to the
 * current handler. lock_ guards the handler and the log, while a separate shared Delivery lets
 * waitUntilDelivered sleep until connection changes bring the open count to zero.
 */
#include "Trelix/JobStatusListener.h"

#include "TrelixServiceFramework/TrelixInterfaces.h"

namespace trelix {

JobStatusListener::JobStatusListener(std::optional<double> totalDuration)
    : XPCAnonymousListenerDelegate(TrelixInterfaces::status()), totalDuration_(totalDuration),
      delivery_(std::make_shared<Delivery>()) {
    // The handler holds only the shared state: the listener may call it after
    // this object is gone.
    listener()->setStateChangeHandler([delivery = delivery_] {
        { std::lock_guard lock(delivery->mutex); }
        // Taking and releasing the mutex first keeps this wake-up from falling between a waiter's
        // count check and its sleep.
        delivery->changed.notify_all();
    });
}

void JobStatusListener::progress(FFmpegProgress progress) {
    std::function<void(const JobEvent&)> onEvent;
    std::optional<double> total;
    {
        std::lock_guard lock(lock_);
        onEvent = onEvent_;
        total = totalDuration_;
    }
    // Called outside lock_, so the handler may call log() or setOnEvent() without deadlocking.
    if (onEvent)
        onEvent(Progress::from(progress, total));
}

void JobStatusListener::status(FFmpegStatus status) {
    LogMessage message = LogMessage::from(status);
    std::function<void(const JobEvent&)> onEvent;
    {
        std::lock_guard lock(lock_);
        // Stored before the handler runs, and even without one; the 501st line pushes out the
        // first.
        log_.push_back(message);
        while (log_.size() > logLimit)
            log_.pop_front();
        onEvent = onEvent_;
    }
    if (onEvent)
        onEvent(std::move(message));
}

void JobStatusListener::setOnEvent(std::function<void(const JobEvent&)> onEvent) {
    std::lock_guard lock(lock_);
    onEvent_ = std::move(onEvent);
}

std::optional<double> JobStatusListener::totalDuration() const {
    std::lock_guard lock(lock_);
    return totalDuration_;
}

std::vector<LogMessage> JobStatusListener::log() const {
    std::lock_guard lock(lock_);
    return {log_.begin(), log_.end()};
}

void JobStatusListener::waitUntilDelivered(std::chrono::milliseconds limit) const {
    std::unique_lock lock(delivery_->mutex);
    // A timeout is not reported to the caller.
    delivery_->changed.wait_for(lock, limit,
                                [this] { return listener()->openConnectionCount() == 0; });
}

} // namespace trelix
