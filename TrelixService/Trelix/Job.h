// The client's handle on one job running in the transcoding service: wait
// for its value (or be called back), follow its progress and log lines,
// read its log, cancel it. Jobs are made by FFmpeg.
#pragma once

#include "Linkwell/Object.h"
#include "Trelix/JobEventStream.h"
#include "Trelix/JobStatusListener.h"
#include "Trelix/Result.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace trelix {

// A job's value (nil when the service sent none) or its error.
using JobOutcome = Result<linkwell::Object>;

class Job : public std::enable_shared_from_this<Job> {
public:
    using CancelHandler = std::function<void(const std::string& jobID)>;

    // The 36-character UUID text the service knows the job by.
    const std::string& id() const { return id_; }

    // Waits for the outcome. A stop request cancels the job (once) but does
    // not end the wait: the job then normally completes with cancelled as soon
    // as the service has answered the cancel request.
    JobOutcome outcome(std::stop_token stop = {});
    // The same; throws the FFmpegError of a failure.
    linkwell::Object value(std::stop_token stop = {});
    // Calls handler once with the outcome: at once on this thread when the
    // job has completed, otherwise on the thread that completes it, after
    // the handlers registered before it. No lock is held while it runs.
    void onCompletion(std::function<void(const JobOutcome&)> handler);
    bool isCompleted() const;

    // A new subscriber's stream of the events that arrive from now on; it
    // ends at completion (at once for a completed job).
    JobEventStream events();
    // A handler called on the status connection's thread for every event
    // from now on, then onEnd once at completion (at once for a completed
    // job). Keep the subscription while the events are wanted.
    JobSubscription subscribe(std::function<void(const JobEvent&)> onEvent,
                              std::function<void()> onEnd = {});

    // The log lines received so far (at most the last 500).
    std::vector<LogMessage> log() const;

    // Asks the service to stop the job; the request goes out at most once in
    // the job's life. Returns at once; the job completes through the reply.
    void cancel();

    // Library-internal.
    static std::shared_ptr<Job> create(std::string id, std::shared_ptr<JobStatusListener> listener,
                                       CancelHandler cancelHandler);
    // The first outcome stands; later calls are ignored.
    void complete(JobOutcome outcome);
    const std::shared_ptr<JobStatusListener>& listener() const { return listener_; }

    struct Private {};
    Job(Private, std::string id, std::shared_ptr<JobStatusListener> listener,
        CancelHandler cancelHandler);

private:
    friend class JobEventStream;
    friend class JobSubscription;

    void deliver(const JobEvent& event);
    // Registers sink unless the job has completed; false then.
    bool add(const std::string& key, std::shared_ptr<detail::EventSink> sink);
    void unsubscribe(const std::string& key);

    const std::string id_;
    const std::shared_ptr<JobStatusListener> listener_;
    const CancelHandler cancelHandler_;

    mutable std::mutex lock_;
    std::condition_variable completed_;
    std::optional<JobOutcome> completion_;
    std::vector<std::function<void(const JobOutcome&)>> waiters_;
    std::map<std::string, std::shared_ptr<detail::EventSink>> eventContinuations_;
    bool isCancelled_ = false;
};

} // namespace trelix
