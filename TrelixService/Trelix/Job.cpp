/*
 * Connects one service job to those who wait for it and those who follow its events. create()
 * routes the listener's events to deliver(), which passes them to the registered sinks until
 * complete() stores the first outcome and releases waiters and sinks. lock_ guards the outcome,
 * both registries and the cancel flag; handlers and sinks are called after it is released, so they
 * may call back into the job.
 */
#include "Trelix/Job.h"

#include "TrelixServiceFramework/UUID.h"

namespace trelix {

std::shared_ptr<Job> Job::create(std::string id, std::shared_ptr<JobStatusListener> listener,
                                 CancelHandler cancelHandler) {
    auto job = std::make_shared<Job>(Private{}, std::move(id), std::move(listener),
                                     std::move(cancelHandler));
    // The job owns the listener and the listener is given this handler, so capturing a shared_ptr
    // would tie the two into a cycle.
    std::weak_ptr<Job> weakJob = job;
    job->listener_->setOnEvent([weakJob](const JobEvent& event) {
        if (auto job = weakJob.lock())
            job->deliver(event);
    });
    return job;
}

Job::Job(Private, std::string id, std::shared_ptr<JobStatusListener> listener,
         CancelHandler cancelHandler)
    : id_(std::move(id)), listener_(std::move(listener)), cancelHandler_(std::move(cancelHandler)) {
}

JobOutcome Job::outcome(std::stop_token stop) {
    // If stop was already requested, cancel() runs right here in the constructor. It takes lock_,
    // so this has to come before the lock below.
    std::stop_callback cancelOnStop(stop, [this] { cancel(); });
    std::unique_lock lock(lock_);
    completed_.wait(lock, [this] { return completion_.has_value(); });
    return *completion_;
}

linkwell::Object Job::value(std::stop_token stop) {
    return outcome(std::move(stop)).value();
}

void Job::onCompletion(std::function<void(const JobOutcome&)> handler) {
    std::unique_lock lock(lock_);
    if (!completion_) {
        waiters_.push_back(std::move(handler));
        return;
    }
    JobOutcome outcome = *completion_;
    lock.unlock();
    handler(outcome);
}

bool Job::isCompleted() const {
    std::lock_guard lock(lock_);
    return completion_.has_value();
}

bool Job::add(const std::string& key, std::shared_ptr<detail::EventSink> sink) {
    std::lock_guard lock(lock_);
    // Checked and inserted under one lock, so a sink is either refused here or left for complete()
    // to finish.
    if (completion_)
        return false;
    eventContinuations_.emplace(key, std::move(sink));
    return true;
}

JobEventStream Job::events() {
    auto sink = std::make_shared<detail::BufferedSink>();
    std::string key = UUID::random().text();
    if (!add(key, sink))
        sink->finish();
    return JobEventStream(std::move(sink), weak_from_this(), std::move(key));
}

JobSubscription Job::subscribe(std::function<void(const JobEvent&)> onEvent,
                               std::function<void()> onEnd) {
    auto sink = std::make_shared<detail::HandlerSink>(std::move(onEvent), std::move(onEnd));
    std::string key = UUID::random().text();
    if (!add(key, sink))
        sink->finish();
    return JobSubscription(std::move(sink), weak_from_this(), std::move(key));
}

void Job::unsubscribe(const std::string& key) {
    // Declared outside the locked block so that a last reference is dropped after unlocking.
    std::shared_ptr<detail::EventSink> removed;
    {
        std::lock_guard lock(lock_);
        auto it = eventContinuations_.find(key);
        if (it == eventContinuations_.end())
            return;
        removed = std::move(it->second);
        eventContinuations_.erase(it);
    }
}

std::vector<LogMessage> Job::log() const {
    return listener_->log();
}

void Job::cancel() {
    bool wasCancelled;
    {
        std::lock_guard lock(lock_);
        // Of several concurrent calls just one reads false here and sends the request.
        wasCancelled = isCancelled_;
        isCancelled_ = true;
    }
    if (!wasCancelled && cancelHandler_)
        cancelHandler_(id_);
}

void Job::deliver(const JobEvent& event) {
    // Works on a copy of the list, so a sink removed meanwhile may still be handed this event.
    std::vector<std::shared_ptr<detail::EventSink>> sinks;
    {
        std::lock_guard lock(lock_);
        if (completion_)
            return;
        sinks.reserve(eventContinuations_.size());
        for (const auto& [key, sink] : eventContinuations_)
            sinks.push_back(sink);
    }
    for (const auto& sink : sinks)
        sink->deliver(event);
}

void Job::complete(JobOutcome outcome) {
    std::vector<std::function<void(const JobOutcome&)>> waiters;
    std::map<std::string, std::shared_ptr<detail::EventSink>> sinks;
    {
        std::lock_guard lock(lock_);
        if (completion_)
            return;
        completion_ = outcome;
        // Emptying both registries under the lock means each waiter and sink is released once.
        waiters.swap(waiters_);
        sinks.swap(eventContinuations_);
    }
    completed_.notify_all();
    for (const auto& [key, sink] : sinks)
        sink->finish();
    for (const auto& waiter : waiters)
        waiter(outcome);
    listener_->setOnEvent(nullptr);
    listener_->invalidate();
}

} // namespace trelix
