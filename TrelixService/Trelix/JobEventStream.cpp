/*
 * Carries a job's events to one subscriber through a sink that a move-only handle shares with the
 * job. BufferedSink queues events for a reader to pull, while HandlerSink runs callbacks on the
 * delivering thread. Dropping a handle first takes its key off the job, if the job still exists,
 * then ends the sink.
 */
#include "Trelix/JobEventStream.h"

#include "Trelix/Job.h"

namespace trelix {
namespace detail {

void BufferedSink::deliver(const JobEvent& event) {
    {
        std::lock_guard lock(mutex_);
        // Events arriving after finish are dropped, so a reader that has seen the end never gets
        // another.
        if (finished_)
            return;
        events_.push_back(event);
    }
    ready_.notify_all();
}

void BufferedSink::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    ready_.notify_all();
}

std::optional<JobEvent> BufferedSink::next(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Wakes for an event, the end or a stop request. Events still queued are returned first, even
    // after finish or a stop request.
    ready_.wait(lock, stop, [this] { return !events_.empty() || finished_; });
    if (events_.empty())
        return std::nullopt;
    JobEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::optional<JobEvent> BufferedSink::tryNext() {
    std::lock_guard lock(mutex_);
    if (events_.empty())
        return std::nullopt;
    JobEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void HandlerSink::deliver(const JobEvent& event) {
    // Held across the callback, so handlers run one at a time and stop can wait for the current
    // one.
    std::lock_guard lock(running_);
    if (stopped_ || !onEvent_)
        return;
    runningOn_ = std::this_thread::get_id();
    onEvent_(event);
    runningOn_ = std::thread::id();
}

void HandlerSink::finish() {
    std::lock_guard lock(running_);
    // The exchange lets the end handler run at most once, and not at all after stop.
    if (stopped_.exchange(true))
        return;
    runningOn_ = std::this_thread::get_id();
    if (onEnd_)
        onEnd_();
    runningOn_ = std::thread::id();
}

void HandlerSink::stop() {
    stopped_ = true;
    // The thread running the handler already holds running_, so locking it here would deadlock.
    if (runningOn_ == std::this_thread::get_id())
        return; // the handler itself unsubscribes
    std::lock_guard wait(running_);
}

} // namespace detail

JobEventStream::JobEventStream(std::shared_ptr<detail::BufferedSink> sink, std::weak_ptr<Job> job,
                               std::string key)
    : sink_(std::move(sink)), job_(std::move(job)), key_(std::move(key)) {}

JobEventStream& JobEventStream::operator=(JobEventStream&& other) noexcept {
    if (this != &other) {
        // The old subscription must end before its sink, job and key are overwritten.
        unsubscribe();
        sink_ = std::move(other.sink_);
        job_ = std::move(other.job_);
        key_ = std::move(other.key_);
    }
    return *this;
}

JobEventStream::~JobEventStream() {
    unsubscribe();
}

void JobEventStream::unsubscribe() {
    // A moved-from or already ended stream has no sink, so repeated calls do nothing.
    if (!sink_)
        return;
    if (auto job = job_.lock())
        job->unsubscribe(key_);
    sink_->finish();
    sink_.reset();
}

std::optional<JobEvent> JobEventStream::next(std::stop_token stop) {
    return sink_ ? sink_->next(std::move(stop)) : std::nullopt;
}

std::optional<JobEvent> JobEventStream::tryNext() {
    return sink_ ? sink_->tryNext() : std::nullopt;
}

JobSubscription::JobSubscription(std::shared_ptr<detail::HandlerSink> sink, std::weak_ptr<Job> job,
                                 std::string key)
    : sink_(std::move(sink)), job_(std::move(job)), key_(std::move(key)) {}

JobSubscription& JobSubscription::operator=(JobSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        sink_ = std::move(other.sink_);
        job_ = std::move(other.job_);
        key_ = std::move(other.key_);
    }
    return *this;
}

JobSubscription::~JobSubscription() {
    reset();
}

void JobSubscription::reset() {
    if (!sink_)
        return;
    if (auto job = job_.lock())
        job->unsubscribe(key_);
    sink_->stop();
    sink_.reset();
}

} // namespace trelix
