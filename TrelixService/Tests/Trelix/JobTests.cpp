// Jobs and their status listeners: waiting, completion callbacks, the
// cancel request, event subscribers and the bounded log, with the service's
// side of the status connection played over a real Linkwell connection.
#include "TrelixTestSupport.h"

#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace trelix {
namespace {

using namespace std::chrono_literals;
using Domain = FFmpegStatus::Domain;
using testing::eventually;
using testing::StatusSender;

// Reduces an event to a text, so that mixed sequences of log lines and progress can be compared as
// one list.
std::string messageOf(const JobEvent& event) {
    if (const auto* log = std::get_if<LogMessage>(&event))
        return log->message;
    return "progress";
}

// The jobs are built without a client: a closure that counts stands in for the cancel request to
// the service.
class TrelixJob : public ::testing::Test {
protected:
    std::shared_ptr<Job> makeJob(std::optional<double> totalDuration = std::nullopt) {
        auto listener = std::make_shared<JobStatusListener>(totalDuration);
        // The listener has to be running before a sender connects to it, or nothing would be
        // delivered.
        listener->resume();
        return Job::create("JOB", listener, [this](const std::string& id) {
            EXPECT_EQ(id, "JOB");
            ++cancelRequests;
        });
    }
    // Everything sent has been handled once the sender has gone.
    static void finishSending(StatusSender& sender, Job& job) {
        // Closing comes first, because it marks the end of what the listener has to wait for. The
        // five seconds only limit a test that would otherwise hang.
        sender.close();
        job.listener()->waitUntilDelivered(5s);
    }

    std::atomic<int> cancelRequests{0};
};

TEST_F(TrelixJob, EveryWaiterGetsTheSameOutcome) {
    auto job = makeJob();
    auto first = std::async(std::launch::async, [&] { return job->value(); });
    auto second = std::async(std::launch::async, [&] { return job->value(); });
    std::vector<std::string> calledBack;
    job->onCompletion([&](const JobOutcome& o) { calledBack.push_back(*o.value().asString()); });
    EXPECT_FALSE(job->isCompleted());
    // The pause lets both waiters reach their wait, so the completion below has to wake them
    // instead of being found already done.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    job->complete(JobOutcome(linkwell::Object::string("value")));
    // If this replaced the first outcome, the value() calls below would throw.
    job->complete(JobOutcome(FFmpegError::cancelled())); // the first outcome stands
    const linkwell::Object firstValue = first.get();
    const linkwell::Object secondValue = second.get();
    const linkwell::Object jobValue = job->value();
    EXPECT_EQ(*firstValue.asString(), "value");
    EXPECT_EQ(*secondValue.asString(), "value");
    EXPECT_EQ(*jobValue.asString(), "value");
    // Registered after completion, the callback runs at once with the stored outcome. That gives
    // the second entry in the list.
    job->onCompletion([&](const JobOutcome& o) { calledBack.push_back(*o.value().asString()); });
    EXPECT_THAT(calledBack, ::testing::ElementsAre("value", "value"));

    auto failed = makeJob();
    failed->complete(JobOutcome(FFmpegError::failed(ServiceError::invalidArgument, {})));
    // A stored error can be read repeatedly: outcome() returns it each time and value() throws it
    // each time.
    for (int i = 0; i < 2; ++i) {
        auto outcome = failed->outcome();
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.error()->serviceError(), ServiceError(ServiceError::invalidArgument));
        EXPECT_THROW(failed->value(), FFmpegError);
    }
}

TEST_F(TrelixJob, AStoppedWaiterCancelsOnceAndKeepsWaiting) {
    auto job = makeJob();
    std::stop_source stop;
    auto stopped = std::async(std::launch::async, [&] { return job->outcome(stop.get_token()); });
    auto other = std::async(std::launch::async, [&] { return job->outcome(); });
    std::this_thread::sleep_for(20ms);
    // The stop concerns one waiter only, but it asks for the whole job to be cancelled, since all
    // waiters share its outcome.
    stop.request_stop();
    ASSERT_TRUE(eventually([&] { return cancelRequests == 1; }));
    // The job has already been asked to stop, so this explicit call must not add a second request.
    job->cancel();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout); // still waiting
    EXPECT_EQ(cancelRequests, 1);

    job->complete(JobOutcome(FFmpegError::cancelled()));
    // Both waiters are released by the completion, including the one that had no stop token.
    EXPECT_EQ(stopped.get().error()->kind(), FFmpegError::Kind::cancelled);
    EXPECT_EQ(other.get().error()->kind(), FFmpegError::Kind::cancelled);
    job->cancel();
    EXPECT_EQ(cancelRequests, 1);

    // A waiter whose stop was requested before it waited cancels at once.
    auto late = makeJob();
    std::stop_source already;
    already.request_stop();
    auto waiting =
        std::async(std::launch::async, [&] { return late->outcome(already.get_token()); });
    // The counter is shared by all jobs of the test: one request from the first job and one from
    // this.
    ASSERT_TRUE(eventually([&] { return cancelRequests == 2; }));
    late->complete(JobOutcome(linkwell::Object()));
    EXPECT_TRUE(waiting.get().succeeded());
    late->cancel(); // after completion: no second request
    EXPECT_EQ(cancelRequests, 2);
}

TEST_F(TrelixJob, SubscribersSeeWhatArrivesAfterTheySubscribed) {
    auto job = makeJob();
    auto early = job->events();
    std::vector<std::string> handled;
    std::mutex handledMutex;
    bool ended = false;
    auto handler = job->subscribe(
        [&](const JobEvent& event) {
            std::lock_guard lock(handledMutex);
            handled.push_back(messageOf(event));
        },
        [&] { ended = true; });
    StatusSender sender(*job->listener());
    sender.log(Domain::info, "first");
    // Waiting for this event ensures that "first" has been handled before the next stream
    // subscribes, so that stream cannot receive it.
    auto firstEvent = early.next();
    ASSERT_TRUE(firstEvent);
    EXPECT_EQ(messageOf(*firstEvent), "first");

    auto late = job->events();
    auto dropped = std::make_unique<JobEventStream>(job->events());
    dropped.reset(); // a subscriber that stops is removed
    sender.progress(testing::wireProgress(1));
    sender.log(Domain::warning, "second");
    finishSending(sender, *job);
    // Completion ends the streams. Without it the loops below would block in next() after the last
    // event.
    job->complete(JobOutcome(linkwell::Object()));

    std::vector<std::string> earlySeen, lateSeen;
    while (auto event = early.next())
        earlySeen.push_back(messageOf(*event));
    while (auto event = late.next())
        lateSeen.push_back(messageOf(*event));
    // The early stream has already given out "first" above, so both streams hold the same two
    // events.
    EXPECT_THAT(earlySeen, ::testing::ElementsAre("progress", "second"));
    EXPECT_THAT(lateSeen, ::testing::ElementsAre("progress", "second"));
    EXPECT_THAT(handled, ::testing::ElementsAre("first", "progress", "second"));
    EXPECT_TRUE(ended);

    auto afterwards = job->events();
    // Nothing is replayed to a stream opened after completion; it is at its end from the start.
    EXPECT_FALSE(afterwards.next());
    bool endedAtOnce = false;
    // The end handler has been called by the time subscribe() returns, so a late subscriber does
    // not wait for an end that has passed.
    auto lateHandler = job->subscribe([](const JobEvent&) {}, [&] { endedAtOnce = true; });
    EXPECT_TRUE(endedAtOnce);
}

TEST_F(TrelixJob, ADroppedHandlerIsNotCalledAgain) {
    auto job = makeJob();
    std::atomic<int> calls{0};
    auto subscription = job->subscribe([&](const JobEvent&) { ++calls; });
    StatusSender sender(*job->listener());
    sender.log(Domain::info, "one");
    // The first event must be counted before the subscription is dropped, or it could be lost with
    // it.
    ASSERT_TRUE(eventually([&] { return calls == 1; }));
    subscription.reset();
    sender.log(Domain::info, "two");
    finishSending(sender, *job);
    EXPECT_EQ(calls, 1);
    // The log is kept by the listener regardless of subscribers, so the second line is there
    // although no handler saw it.
    EXPECT_EQ(job->log().size(), 2u);
}

TEST_F(TrelixJob, LogKeepsTheLast500LinesWithTheirLevels) {
    auto job = makeJob();
    StatusSender sender(*job->listener());
    sender.log(Domain::os_log, "system log line");
    sender.log(Domain::unkown, "a line without level");
    sender.log(Domain::error, "an error");
    finishSending(sender, *job);
    auto log = job->log();
    ASSERT_EQ(log.size(), 3u);
    // Lines from the system log and lines without a level both end up with the level unknown, and
    // their text is kept as it is.
    EXPECT_EQ(log[0], (LogMessage{LogMessage::Level::unknown, "system log line"}));
    EXPECT_EQ(log[1].level, LogMessage::Level::unknown);
    EXPECT_EQ(log[2], (LogMessage{LogMessage::Level::error, "an error"}));

    auto busy = makeJob();
    StatusSender chatty(*busy->listener());
    for (int i = 1; i <= 501; ++i)
        chatty.log(Domain::info,
                   "line " + std::to_string(i) + " of a long log that exceeds the inline size");
    finishSending(chatty, *busy);
    auto kept = busy->log();
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.front().message, "line 2 of a long log that exceeds the inline size");
    EXPECT_EQ(kept.back().message, "line 501 of a long log that exceeds the inline size");
}

TEST_F(TrelixJob, ProgressIsMeasuredAgainstTheTotalDuration) {
    auto job = makeJob(20.0);
    auto events = job->events();
    StatusSender sender(*job->listener());
    // The second number is the speed. 5 of 20 seconds give 0.25, and the remaining 15 at double
    // speed take 7.5 seconds.
    sender.progress(testing::wireProgress(5, 2));
    auto event = events.next();
    ASSERT_TRUE(event);
    const auto& progress = std::get<Progress>(*event);
    EXPECT_EQ(progress.fractionCompleted, 0.25);
    EXPECT_EQ(progress.estimatedTimeRemaining, 7.5);
}

TEST_F(TrelixJob, AfterCompletionOnlyTheLogGrows) {
    auto job = makeJob();
    std::atomic<int> calls{0};
    auto subscription = job->subscribe([&](const JobEvent&) { ++calls; });
    StatusSender sender(*job->listener());
    sender.log(Domain::info, "before");
    // The first event has to arrive before the completion, which ends the subscription.
    ASSERT_TRUE(eventually([&] { return calls == 1; }));
    job->complete(JobOutcome(linkwell::Object()));
    sender.progress(testing::wireProgress(1));
    sender.log(Domain::info, "after");
    finishSending(sender, *job);
    EXPECT_EQ(calls, 1);
    // Both log lines are kept, the late one too; the late progress record leaves no trace.
    EXPECT_EQ(job->log().size(), 2u);
}

TEST_F(TrelixJob, AJobNobodyHoldsDropsItsLateEvents) {
    auto job = makeJob();
    // The listener is held separately, because the job can no longer be asked for it after the
    // reset.
    auto listener = job->listener();
    std::weak_ptr<Job> weak = job;
    StatusSender sender(*listener);
    job.reset();
    // The listener does not own its job, so the job goes away while the status connection is still
    // open.
    EXPECT_TRUE(weak.expired());
    sender.progress(testing::wireProgress(1));
    sender.log(Domain::info, "late");
    sender.close();
    listener->waitUntilDelivered(5s);
    // The late events find no job to go to, but the listener still records the log line.
    EXPECT_EQ(listener->log().size(), 1u);
}

} // namespace
} // namespace trelix
