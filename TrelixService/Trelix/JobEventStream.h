// How a job hands its events to a subscriber: a stream that buffers without
// limit (the job never waits for a slow reader), or a handler called as each
// event arrives. Either ends when the job completes; a subscriber sees only
// the events that arrive after it subscribed.
#pragma once

#include "Trelix/JobEvent.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace trelix {

class Job;

namespace detail {

// One subscriber's end, fed by the job (with none of the job's locks held).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void deliver(const JobEvent& event) = 0;
    virtual void finish() = 0;
};

class BufferedSink;
class HandlerSink;

} // namespace detail

class JobEventStream {
public:
    JobEventStream(JobEventStream&&) noexcept = default;
    JobEventStream& operator=(JobEventStream&&) noexcept;
    JobEventStream(const JobEventStream&) = delete;
    JobEventStream& operator=(const JobEventStream&) = delete;
    // Unsubscribes.
    ~JobEventStream();

    // The next event, waiting for it; nothing once the job has completed and
    // every buffered event has been taken, or when stop is requested.
    std::optional<JobEvent> next(std::stop_token stop = {});
    // The next buffered event without waiting.
    std::optional<JobEvent> tryNext();

private:
    friend class Job;
    JobEventStream(std::shared_ptr<detail::BufferedSink> sink, std::weak_ptr<Job> job,
                   std::string key);
    void unsubscribe();

    std::shared_ptr<detail::BufferedSink> sink_;
    std::weak_ptr<Job> job_;
    std::string key_;
};

// Keeps a handler subscribed while held. Once it has been reset or
// destroyed, the handler is not running and never runs again (unless it is
// the handler itself that drops its subscription).
class JobSubscription {
public:
    JobSubscription() = default;
    JobSubscription(JobSubscription&&) noexcept = default;
    JobSubscription& operator=(JobSubscription&&) noexcept;
    JobSubscription(const JobSubscription&) = delete;
    JobSubscription& operator=(const JobSubscription&) = delete;
    ~JobSubscription();

    void reset();

private:
    friend class Job;
    JobSubscription(std::shared_ptr<detail::HandlerSink> sink, std::weak_ptr<Job> job,
                    std::string key);

    std::shared_ptr<detail::HandlerSink> sink_;
    std::weak_ptr<Job> job_;
    std::string key_;
};

namespace detail {

class BufferedSink final : public EventSink {
public:
    void deliver(const JobEvent& event) override;
    void finish() override;
    std::optional<JobEvent> next(std::stop_token stop);
    std::optional<JobEvent> tryNext();

private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<JobEvent> events_;
    bool finished_ = false;
};

class HandlerSink final : public EventSink {
public:
    HandlerSink(std::function<void(const JobEvent&)> onEvent, std::function<void()> onEnd)
        : onEvent_(std::move(onEvent)), onEnd_(std::move(onEnd)) {}
    void deliver(const JobEvent& event) override;
    void finish() override;
    // Stops the handlers; waits for one that is running on another thread.
    void stop();

private:
    std::mutex running_; // held while a handler runs
    std::atomic<std::thread::id> runningOn_{};
    std::atomic<bool> stopped_{false};
    std::function<void(const JobEvent&)> onEvent_;
    std::function<void()> onEnd_;
};

} // namespace detail
} // namespace trelix
