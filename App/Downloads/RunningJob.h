// A transcoding job seen from the main thread: its events and its outcome,
// which arrive on the service's threads, are posted to the main thread and
// handed over there. Stopping the wait cancels the job once; the wait still
// lasts until the service has answered, so the job never outlives it.
#pragma once

#include "Trelix/Job.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace orvane {

class RunningJob {
public:
    using EventHandler = std::function<void(const trelix::JobEvent&)>;

    // onEvent runs on the main thread for every event until stopEvents() or
    // the end of this object.
    RunningJob(std::shared_ptr<trelix::Job> job, EventHandler onEvent);
    ~RunningJob();
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

    const std::shared_ptr<trelix::Job>& job() const { return job_; }
    void stopEvents();

    // Awaits the outcome on the main thread; a stop request cancels the job.
    struct Waiting {
        RunningJob& running;
        std::stop_token stop;
        std::unique_ptr<std::stop_callback<std::function<void()>>> cancelling;
        bool await_ready() const noexcept { return running.outcome_.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter);
        trelix::JobOutcome await_resume() { return *running.outcome_; }
    };
    // Name the awaiter before awaiting it: Waiting w = running.outcome();
    Waiting outcome(std::stop_token stop = {}) { return Waiting{*this, std::move(stop), {}}; }

private:
    struct Relay;
    void completed(trelix::JobOutcome outcome);

    std::shared_ptr<trelix::Job> job_;
    EventHandler onEvent_;
    std::shared_ptr<Relay> relay_;
    trelix::JobSubscription subscription_;
    std::optional<trelix::JobOutcome> outcome_;
    std::coroutine_handle<> waiter_;
};

} // namespace orvane
