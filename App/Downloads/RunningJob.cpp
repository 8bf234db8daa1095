/*
 * Carries a job's events and its outcome from the service's threads to the main thread and resumes
 * the coroutine waiting there. The job's callbacks hold the shared relay weakly and post through
 * it; the relay looks for the living RunningJob both before queueing and again on delivery. The
 * outcome is stored first, and only then is the waiter woken.
 */
#include "Downloads/RunningJob.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

namespace orvane {

// What the service's threads reach: the posting target, cleared (under the
// lock) when the RunningJob goes, so nothing is posted to a dead object.
struct RunningJob::Relay : std::enable_shared_from_this<Relay> {
    std::mutex lock;
    RunningJob* target = nullptr;

    RunningJob* current() {
        const std::lock_guard guard(lock);
        return target;
    }

    // Posted to the application object, which outlives every job; the call
    // finds out there whether its RunningJob still exists.
    template <class F> void post(F call) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !current())
            return;
        QMetaObject::invokeMethod(
            app,
            [self = shared_from_this(), call = std::move(call)]() mutable {
                if (RunningJob* running = self->current())
                    call(*running);
            },
            Qt::QueuedConnection);
    }
};

RunningJob::RunningJob(std::shared_ptr<trelix::Job> job, EventHandler onEvent)
    : job_(std::move(job)), onEvent_(std::move(onEvent)), relay_(std::make_shared<Relay>()) {
    // Set before subscribing, so an event that arrives at once already finds its target.
    relay_->target = this;
    const std::weak_ptr<Relay> relay = relay_;
    subscription_ = job_->subscribe([relay](const trelix::JobEvent& event) {
        if (const auto strong = relay.lock())
            strong->post([event](RunningJob& running) {
                if (running.onEvent_)
                    running.onEvent_(event);
            });
    });
    job_->onCompletion([relay](const trelix::JobOutcome& outcome) {
        if (const auto strong = relay.lock())
            strong->post([outcome](RunningJob& running) { running.completed(outcome); });
    });
}

RunningJob::~RunningJob() {
    subscription_.reset();
    const std::lock_guard guard(relay_->lock);
    // A call still in the queue finds null on delivery and does nothing.
    relay_->target = nullptr;
}

void RunningJob::stopEvents() {
    subscription_.reset();
    onEvent_ = nullptr;
}

void RunningJob::completed(trelix::JobOutcome outcome) {
    if (outcome_)
        return;
    outcome_ = std::move(outcome);
    // The handle is cleared before resuming, because the resumed coroutine may destroy this
    // object; no member is touched afterwards.
    if (auto waiter = std::exchange(waiter_, {}))
        waiter.resume();
}

void RunningJob::Waiting::await_suspend(std::coroutine_handle<> waiter) {
    // Stored before the stop callback is made: if a stop was already requested, the callback runs
    // inside its constructor and cancels the job at once.
    running.waiter_ = waiter;
    if (stop.stop_possible())
        cancelling = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([job = running.job_] { job->cancel(); }));
}

} // namespace orvane
