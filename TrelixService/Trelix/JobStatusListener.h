// The per-job listener the service reports a job's log lines and progress
// to: an anonymous listener whose endpoint travels with the job request. It
// keeps the last 500 log lines and hands every event to its job.
#pragma once

#include "Linkwell/XPCListenerDelegate.h"
#include "Trelix/JobEvent.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace trelix {

class JobStatusListener final : public linkwell::XPCAnonymousListenerDelegate,
                                public TrelixStatusProtocol {
public:
    static constexpr std::size_t logLimit = 500;

    // Create with std::make_shared, then resume().
    explicit JobStatusListener(std::optional<double> totalDuration);

    // Called on the service connection's thread, one message at a time.
    void progress(FFmpegProgress progress) override;
    void status(FFmpegStatus status) override;

    void setOnEvent(std::function<void(const JobEvent&)> onEvent);
    std::optional<double> totalDuration() const;
    // The log lines received so far, oldest first.
    std::vector<LogMessage> log() const;

    // Waits until every connection the service opened to this listener has
    // ended, so that all it sent has been handled; at most `limit`. The
    // service closes its status connection before it replies, but the two
    // travel apart, so the last lines can trail the reply.
    void waitUntilDelivered(std::chrono::milliseconds limit) const;

private:
    struct Delivery {
        std::mutex mutex;
        std::condition_variable changed;
    };

    mutable std::mutex lock_;
    std::function<void(const JobEvent&)> onEvent_;
    std::optional<double> totalDuration_;
    std::deque<LogMessage> log_;
    std::shared_ptr<Delivery> delivery_;
};

} // namespace trelix
