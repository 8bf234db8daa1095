// The real service executable, started by the transport as a private child
// of this process, driven through the socket transport as the client will
// drive it (with the fake task in place of Cinderjob).
#include "Linkwell/Connection.h"
#include "Linkwell/PacketSocket.h"
#include "Linkwell/ServiceCatalog.h"
#include "Posix/Sandbox.h"
#include "ServiceTestSupport.h"
#include "TrelixServiceFramework/FFmpegVersion.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/socket.h>

using namespace trelix;
using namespace trelix::testing;
using linkwell::ServiceCatalog;
using json = nlohmann::json;

namespace {

// Written by the fake task on its error output, this line reaches the client as a status event.
// Tests that must act while a job is running put it in their steps and wait for one recorded
// event, which shows that the task has started and got that far.
const std::string readyFrame = R"(err:{"status":{"domain":"info","message":"ready","indent":0}})";

class TwoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name has to be in the catalog before a connection to it is used: a job sent to a
        // name nobody registered fails with serviceUnavailable, as AnUnknownServiceFailsEachJob
        // shows. SetUp therefore registers first and connects second, and TearDown undoes the two
        // in reverse.
        ServiceCatalog::shared().registerExecutable(
            name, serviceExecutable(), {"--task-executable", fakeTask(), "--grace-period", "0.2"});
        connection = openConnection();
    }
    void TearDown() override {
        // This also runs after a test that has already invalidated the connection itself, so a
        // second invalidate has to be harmless.
        connection->invalidate();
        ServiceCatalog::shared().unregister(name);
    }

    std::shared_ptr<linkwell::Connection> openConnection() {
        auto c = linkwell::Connection::toService(name);
        // The interface is set before resume, so the connection knows the invoke messages by the
        // time it starts to work.
        c->setRemoteObjectInterface(TrelixInterfaces::invoke());
        c->resume();
        return c;
    }

    // What one invoke needs, kept together: the id that a later cancel has to repeat, the recorder
    // whose endpoint receives status and progress, and the catcher for the final answer. start
    // returns it through a unique_ptr, so the catcher stays at one address while the call is
    // pending.
    struct Job {
        std::string id = UUID::random().text();
        std::shared_ptr<StatusRecorder> status = std::make_shared<StatusRecorder>();
        ReplyCatcher reply;
    };

    // Sends one invoke and returns at once; the caller waits on job->reply. Tokens and handles are
    // paired by position, so both lists need the same order: the token at index 1 stands for the
    // handle at index 1. Without a connection in via, the fixture's own is used.
    std::unique_ptr<Job> start(std::vector<std::string> steps, std::vector<std::string> tokens = {},
                               std::vector<linkwell::FileHandle> handles = {},
                               std::shared_ptr<linkwell::Connection> via = nullptr) {
        auto job = std::make_unique<Job>();
        // The recorder is running before its endpoint leaves this process, so it is ready for the
        // first event the task causes.
        job->status->resume();
        // The same catcher takes both outcomes: an answer from the service comes through reply(),
        // a lost or refused connection through errorHandler(). One wait() therefore covers either,
        // and calls() would show a job that was answered twice.
        auto service = (via ? via : connection)
                           ->remoteObjectProxy<TrelixInvokeProtocol>(job->reply.errorHandler());
        service->invoke(job->id, job->status->endpoint(),
                        FFmpegRequest("-script", std::move(steps)), std::move(tokens),
                        std::move(handles), job->reply.reply());
        return job;
    }

    // The process id of the running service (a lease on the running instance).
    pid_t servicePid() {
        // The lease ends when this function returns, so the id is a snapshot. Zero means no lease
        // was to be had, which is why callers check for a positive id before they pass it to kill:
        // a pid of 0 there would address the whole process group of the test.
        auto lease = ServiceCatalog::shared().acquire(name);
        return lease ? lease->processIdentifier() : 0;
    }

    static bool gone(pid_t pid) {
        // Signal 0 delivers nothing and only asks whether the process exists. A child that has
        // exited but has not been reaped still exists for kill, so this turns true only once the
        // child has been waited for as well.
        return eventually([pid] { return ::kill(pid, 0) != 0; }, 10s);
    }

    // Drawn anew for each test object, so no test meets a service registered by another, even when
    // test programs run side by side.
    std::string name = "test.trelix." + UUID::random().text();
    std::shared_ptr<linkwell::Connection> connection;
};

} // namespace

TEST_F(TwoProcessTest, AJobRunsThroughTheService) {
    TemporaryDirectory folder;
    std::string token = FFmpegRequest::token(UUID::random());
    // The task writes to the file through the token, then emits two frames on its error output and
    // one on its standard output. The error frames become recorder events 0 and 1, in that order;
    // the output frame becomes the reply. The progress frame is one JSON text split over two
    // adjacent literals.
    auto job = start({"write-fd:" + token + ":written by the task", readyFrame,
                      R"(err:{"progress":{"frame":7,"fps":25,"input":0,"stream":0,"quality":1,)"
                      R"("duplicateFrames":0,"droppedFrames":0,"finished":true,"speed":2.5}})",
                      R"(out:{"done":[true,null,"x"]})"},
                     {token}, {openForWriting(folder.file("out"))});
    // These three are assertions because the result is dereferenced below: without an answer there
    // would be nothing to read.
    ASSERT_TRUE(job->reply.wait());
    ASSERT_FALSE(job->reply.connectionError());
    ASSERT_FALSE(job->reply.error());
    EXPECT_EQ(*job->reply.result().toJSON(), json::parse(R"({"done":[true,null,"x"]})"));
    EXPECT_EQ(readFile(folder.file("out")), "written by the task");
    // Status and progress travel to the recorder's own endpoint and not with the reply, so having
    // the reply does not prove that both events have arrived. The count is awaited before the
    // events are indexed.
    ASSERT_TRUE(job->status->waitForCount(2));
    auto events = job->status->events();
    ASSERT_TRUE(events[0].status);
    EXPECT_EQ(events[0].status->message(), "ready");
    ASSERT_TRUE(events[1].progress);
    EXPECT_EQ(events[1].progress->frame, 7);
    EXPECT_EQ(events[1].progress->speed, 2.5);
    EXPECT_TRUE(events[1].progress->finished);

    // A version result arrives as a version; two handles keep their order.
    std::string second = FFmpegRequest::token(UUID::random());
    // The first token is used again, now with another file: it has a meaning only within the
    // invoke that carries it. If the pairing were mixed up, "first" would end up in the file "two"
    // and the comparisons below would fail.
    auto version = start(
        {"write-fd:" + token + ":first", "write-fd:" + second + ":second",
         R"(out:{"version":{"version":"5.1","compiler":"gcc","ffmpegCopyright":"c",)"
         R"("configuration":"--x","libraries":{"libavutil":"57"}}})"},
        {token, second}, {openForWriting(folder.file("one")), openForWriting(folder.file("two"))});
    ASSERT_TRUE(version->reply.wait());
    // The conversion gives a record only if the result crossed the connection as this class; a
    // plain JSON dictionary with the same members would not pass.
    auto record = version->reply.result().as<FFmpegVersion>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->libraries.at("libavutil"), "57");
    EXPECT_EQ(readFile(folder.file("one")), "first");
    EXPECT_EQ(readFile(folder.file("two")), "second");

    // Exit code 3 stands for invalidArgument. The task's failure comes back as an error in the
    // reply, and the connection remains usable.
    auto failing = start({"exit:3"});
    ASSERT_TRUE(failing->reply.wait());
    ASSERT_TRUE(failing->reply.error());
    EXPECT_EQ(failing->reply.error()->domain, "com.quillmarsh.TrelixService.ServiceError");
    EXPECT_EQ(failing->reply.serviceError(), ServiceError::invalidArgument);
}

TEST_F(TwoProcessTest, CancelTravelsAfterItsInvoke) {
    // The cancel is sent right behind the invoke: handled in order, it finds
    // the job and answers it as cancelled.
    auto job = std::make_unique<Job>();
    // The job is put together by hand here, since start keeps its proxy to itself and this test
    // needs both messages to leave through the same one, back to back.
    job->status->resume();
    auto service = connection->remoteObjectProxy<TrelixInvokeProtocol>(job->reply.errorHandler());
    service->invoke(job->id, job->status->endpoint(), FFmpegRequest("-script", {"sleep:20000"}), {},
                    {}, job->reply.reply());
    service->cancel(job->id);
    ASSERT_TRUE(job->reply.wait());
    EXPECT_EQ(job->reply.serviceError(), ServiceError::cancelled);
    // The cancelled task still has to end, and its end must not answer the job a second time. The
    // pause gives such a late reply time to arrive before the calls are counted.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(job->reply.calls(), 1);
}

TEST_F(TwoProcessTest, TheServiceHasEnteredItsSandboxBeforeItServes) {
    if (orvane::posix::landlockABI() == 0)
        GTEST_SKIP() << "This kernel has no Landlock (before Linux 5.13, or left out at boot): "
                        "the service runs unconfined here.";
    // The task reports ready and then stays until it is told to stop, so the service is known to
    // be serving, with its threads running, while they are inspected.
    auto running = start({readyFrame, "wait-term"});
    ASSERT_TRUE(running->status->waitForCount(1));
    const pid_t pid = servicePid();
    ASSERT_GT(pid, 0);
    // A Landlock domain is entered only after no-new-privileges is set, and
    // that much of it shows from outside, thread by thread: a thread started
    // before the service confined itself would be left out of its domain.
    int threads = 0;
    // Linux lists one directory per thread here, each with a status file of its own. Reading only
    // the process's status would describe the main thread and miss the others.
    for (const auto& thread :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        ++threads;
        EXPECT_NE(readFile(thread.path().string() + "/status").find("NoNewPrivs:\t1"),
                  std::string::npos)
            << "thread " << thread.path().filename();
    }
    // With a single thread, or none listed, the loop above would pass without having shown
    // anything about threads started later.
    EXPECT_GT(threads, 1) << "the service serves on threads of its own";
    // The task would otherwise go on waiting. This proxy has no error handler of its own; the
    // outcome is seen through the reply of the pending invoke.
    connection->remoteObjectProxy<TrelixInvokeProtocol>()->cancel(running->id);
    ASSERT_TRUE(running->reply.wait());
}

TEST_F(TwoProcessTest, TheServiceExitsWhenItsClientLetsGo) {
    TemporaryDirectory logs;
    std::string termLog = logs.file("term");
    auto [logToken, onTerm] = termLogStep("exit");
    // The order of the steps matters: the handler for the termination signal is in place before
    // ready is reported. Were ready first, the signal could reach the task before it was able to
    // log it.
    auto running =
        start({onTerm, readyFrame, "wait-term"}, {logToken}, {openForAppending(termLog)});
    ASSERT_TRUE(running->status->waitForCount(1));
    // Read before the connection is dropped, because afterwards the catalog might have no instance
    // to lease, or a different one.
    pid_t pid = servicePid();
    ASSERT_GT(pid, 0);

    // The client goes: its job is stopped and the service exits.
    connection->invalidate();
    ASSERT_TRUE(running->reply.wait()); // the pending reply fails with the connection
    EXPECT_TRUE(running->reply.connectionError());
    EXPECT_TRUE(gone(pid));
    // The log is read only after the service is gone, so nothing more is expected in it. Exactly
    // one line means the task was asked to stop, and asked once.
    EXPECT_EQ(lines(readFile(termLog)).size(), 1u);
}

TEST_F(TwoProcessTest, AnIdleConnectionLetsTheServiceExitAndStartsItAgain) {
    // Short enough for the exit to fall well within the ten seconds that gone() allows.
    connection->setIdleTimeout(300ms);
    auto first = start({"exit:0"});
    ASSERT_TRUE(first->reply.wait());
    pid_t pid = servicePid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gone(pid));

    // Sent on the same connection object, which is neither reopened nor resumed again: the idle
    // exit leaves it usable, and the next message brings up a new process.
    auto second = start({"exit:0"});
    ASSERT_TRUE(second->reply.wait());
    EXPECT_EQ(second->reply.resultText(), "Success");
    // A different id proves that a new process answered and that the first had not simply lived
    // on.
    EXPECT_NE(servicePid(), pid);
}

TEST_F(TwoProcessTest, ACrashFailsPendingRepliesAndTheNextJobRestartsTheService) {
    // Atomic, because the handler may run on another thread than the one that polls the value
    // below.
    std::atomic<int> interruptions{0};
    connection->setInterruptionHandler([&] { ++interruptions; });
    auto pending = start({readyFrame, "sleep:20000"});
    ASSERT_TRUE(pending->status->waitForCount(1));
    pid_t pid = servicePid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the service has no chance to answer. The failure must come from
    // this side, when the transport notices that its peer has gone.
    ASSERT_TRUE(pending->reply.wait());
    ASSERT_TRUE(pending->reply.connectionError());
    // The code tells a service lost in the middle of a job from one that could not be reached at
    // all, which gives serviceUnavailable.
    EXPECT_EQ(pending->reply.connectionError()->code, linkwell::ConnectionError::interrupted);
    EXPECT_EQ(pending->reply.calls(), 1);
    // The connection's own handler is told separately from the pending reply, perhaps later, so
    // its count is polled.
    EXPECT_TRUE(eventually([&] { return interruptions == 1; }));

    auto next = start({"exit:0"});
    ASSERT_TRUE(next->reply.wait());
    EXPECT_EQ(next->reply.resultText(), "Success");
}

TEST_F(TwoProcessTest, AnUnknownServiceFailsEachJob) {
    auto c = linkwell::Connection::toService("test.no-such-service");
    c->setRemoteObjectInterface(TrelixInterfaces::invoke());
    // Opening a connection to an unknown name raises nothing here; the failure shows only when a
    // job is sent, and then through that job's error handler.
    c->resume();
    auto job = start({"exit:0"}, {}, {}, c);
    ASSERT_TRUE(job->reply.wait());
    ASSERT_TRUE(job->reply.connectionError());
    EXPECT_EQ(job->reply.connectionError()->code, linkwell::ConnectionError::serviceUnavailable);
}

TEST_F(TwoProcessTest, AnUntrustworthyTaskOverrideIsRefused) {
    TemporaryDirectory folder;
    std::string copy = folder.file("task");
    // A copy of the task that works in the other tests, so its content gives no cause for refusal.
    // What sets it apart is where it lies and the write permission everyone gets next.
    std::filesystem::copy_file(fakeTask(), copy);
    ::chmod(copy.c_str(), 0777); // anyone could replace what the service would run
    std::string other = name + ".untrusted";
    ServiceCatalog::shared().registerExecutable(other, serviceExecutable(),
                                                {"--task-executable", copy});
    auto c = openConnection();
    auto lax = linkwell::Connection::toService(other);
    lax->setRemoteObjectInterface(TrelixInterfaces::invoke());
    lax->resume();
    auto job = start({"exit:0"}, {}, {}, lax);
    ASSERT_TRUE(job->reply.wait());
    // The refusal shows as a failed connection and not as a ServiceError, so the invoke itself was
    // never answered.
    EXPECT_TRUE(job->reply.connectionError());
    EXPECT_FALSE(job->reply.error());
    // TearDown knows only the fixture's own name and connection, so what was added under the
    // second name is undone here.
    lax->invalidate();
    ServiceCatalog::shared().unregister(other);
}

// Messages no typed proxy would send, written by hand: the service refuses
// them and goes on serving everyone else.

TEST_F(TwoProcessTest, AnInvokeWithNestedListsEndsOnlyTheConnectionThatSentIt) {
    using linkwell::Object;
    auto lease = ServiceCatalog::shared().acquire(name);
    ASSERT_TRUE(lease);
    // Kept for the comparison at the end of each round: an unchanged id shows that the service
    // survived and was not quietly restarted after a crash.
    const pid_t pid = lease->processIdentifier();
    TemporaryDirectory folder;
    const std::string token = FFmpegRequest::token(UUID::random());
    auto handle = [&](const char* file) {
        return Object::fileHandle(openForWriting(folder.file(file)));
    };
    // Each case spoils one of the two lists and leaves the other well formed, so the check on
    // either list is exercised by itself.
    struct Case {
        const char* what;
        Object tokens;
        Object handles;
    };
    const std::vector<Case> cases{
        {"a token list holding a list", Object::array({Object::array({Object::string(token)})}),
         Object::array({handle("a")})},
        {"a handle list holding a list", Object::array({Object::string(token)}),
         Object::array({Object::array({handle("b")})})},
    };
    for (const auto& c : cases) {
        // A new connection for each case, since the refusal ends the one that sent the message.
        auto sender = openConnection();
        auto status = std::make_shared<StatusRecorder>();
        status->resume();
        ReplyCatcher refused;
        // The arguments stand in the order of invoke: job id, status endpoint, request, tokens,
        // handles. Sending them as plain objects skips the typed proxy, which could not express a
        // list within a list here.
        sender->sendWithReply(
            TrelixInterfaces::invokeSelector(),
            {Object::string(UUID::random().text()), Object::endpoint(status->endpoint()),
             Object::custom(std::make_shared<const FFmpegRequest>(
                 "-script", std::vector<std::string>{"exit:0"})),
             c.tokens, c.handles},
            [reply = refused.reply()](std::vector<Object> arguments) {
                // Runs only if the service answers after all. It passes the result on without an
                // error, so the expectation of a connection error below would then fail.
                reply(std::move(arguments[0]), std::nullopt);
            },
            refused.errorHandler());
        ASSERT_TRUE(refused.wait()) << c.what;
        EXPECT_TRUE(refused.connectionError()) << c.what;
        sender->invalidate();

        // Goes out on the fixture's connection, which had no part in the bad message and must
        // still work.
        auto next = start({"exit:0"});
        ASSERT_TRUE(next->reply.wait()) << c.what;
        EXPECT_EQ(next->reply.resultText(), "Success") << c.what;
        EXPECT_EQ(servicePid(), pid) << c.what;
    }
}

TEST_F(TwoProcessTest, EmptyPacketsAreRefusedAndTheServiceGoesOnAccepting) {
    auto lease = ServiceCatalog::shared().acquire(name);
    ASSERT_TRUE(lease);
    const pid_t pid = lease->processIdentifier();
    const linkwell::Endpoint listener = lease->endpoint();
    // A connection of our own to the service, without the transport's help.
    auto rawConnection = [&] {
        auto sockets = linkwell::detail::makeSocketPair();
        std::vector<linkwell::UniqueFd> fds;
        fds.push_back(std::move(sockets.second));
        int error = 0;
        // An EXPECT and not an ASSERT, because googletest's fatal assertions need a function
        // returning void and this lambda returns the socket.
        EXPECT_EQ(linkwell::detail::sendPacketWaiting(listener.socket(), "C", fds, 5000, error),
                  linkwell::detail::IOResult::done);
        return std::move(sockets.first);
    };
    struct Case {
        const char* what;
        std::function<int()> socket; // where the empty packet goes
    };
    // Lives outside the cases so that the socket stays open after the lambda returns its number,
    // through the send and the job that follows.
    linkwell::UniqueFd accepted;
    const std::vector<Case> cases{
        {"on the listener's socket",
         [&] {
             return listener.socket();
         }},
        {"on a connection the listener accepted",
         [&] {
             accepted = rawConnection();
             return accepted.get();
         }},
    };
    for (const auto& c : cases) {
        // On a packet socket a send of no bytes still delivers a message. The receiver reads zero
        // bytes, the same result a closed peer gives, so one empty packet could be mistaken for
        // the end of the connection.
        ASSERT_EQ(::send(c.socket(), "", 0, 0), 0) << c.what;

        // Connects through the listener's endpoint and not by name, so the job succeeds only if
        // this very listener still accepts.
        auto next = linkwell::Connection::connect(listener);
        next->setRemoteObjectInterface(TrelixInterfaces::invoke());
        next->resume();
        auto job = start({"exit:0"}, {}, {}, next);
        ASSERT_TRUE(job->reply.wait()) << c.what;
        EXPECT_FALSE(job->reply.connectionError()) << c.what;
        EXPECT_EQ(job->reply.resultText(), "Success") << c.what;
        EXPECT_EQ(servicePid(), pid) << c.what;
        next->invalidate();
    }
}

TEST_F(TwoProcessTest, AResultNestedDeeperThanAnyReplyMayBeIsRefused) {
    auto lease = ServiceCatalog::shared().acquire(name);
    ASSERT_TRUE(lease);
    const pid_t pid = lease->processIdentifier();
    struct Case {
        int levels; // lists inside the result object
        bool arrives;
    };
    // 20,000 lists fit a 40 KB frame; 60,000 (still one argument of the fake
    // task) would exhaust a thread's stack if read without the limit.
    for (const auto& c :
         {Case{200, true}, Case{201, false}, Case{20000, false}, Case{60000, false}}) {
        // Two levels would give {"nested":[[]]}: as many opening brackets as closing ones, so the
        // text is valid JSON at any depth and only its depth can be the reason for a refusal.
        const std::string result =
            "{\"nested\":" + std::string(c.levels, '[') + std::string(c.levels, ']') + "}";
        auto job = start({"out:" + result});
        ASSERT_TRUE(job->reply.wait()) << c.levels;
        // Too deep a result is answered as an error of that one job; the connection stays up and
        // carries the next case.
        EXPECT_FALSE(job->reply.connectionError()) << c.levels;
        if (c.arrives) {
            EXPECT_FALSE(job->reply.error()) << c.levels;
            EXPECT_EQ(job->reply.result().toJSON(), json::parse(result)) << c.levels;
        } else {
            EXPECT_EQ(job->reply.serviceError(), ServiceError::invalidResponse) << c.levels;
        }
    }
    // One process served all four cases, so none of them brought it down.
    EXPECT_EQ(servicePid(), pid);
}

TEST_F(TwoProcessTest, TasksCaptureRawOutputOnlyWhenTheServiceIsToldTo) {
    // The switch stands in the client's environment, which the service
    // inherits.
    ::setenv("CINDERJOB_CAPTURE_RAW", "1", 1);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        // JSON null stands for a variable that is not set, since the env step then answers
        // {"env":null}.
        json seen; // the switch as the task sees it
    };
    const std::vector<Case> cases{
        {"by default", {}, nullptr},
        {"with the service's test setting", {"--task-capture-raw"}, "1"},
    };
    for (const auto& c : cases) {
        // The distance from the start of the vector is the case's index, giving names ending in
        // .raw0 and .raw1. This needs the loop variable to be a reference: a copy would lie
        // outside the vector. A name for each case also means a process started with that case's
        // own options.
        const std::string own = name + ".raw" + std::to_string(&c - cases.data());
        std::vector<std::string> arguments{"--task-executable", fakeTask()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ServiceCatalog::shared().registerExecutable(own, serviceExecutable(), arguments);
        auto via = linkwell::Connection::toService(own);
        via->setRemoteObjectInterface(TrelixInterfaces::invoke());
        via->resume();
        auto job = start({"env:CINDERJOB_CAPTURE_RAW"}, {}, {}, via);
        ASSERT_TRUE(job->reply.wait()) << c.what;
        ASSERT_FALSE(job->reply.error()) << c.what;
        // The variable is set in this process both times, so a null in the first case means that
        // the service kept it from the task, and "1" in the second that the option let it through.
        EXPECT_EQ(job->reply.result().toJSON(), json({{"env", c.seen}})) << c.what;
        via->invalidate();
        ServiceCatalog::shared().unregister(own);
    }
    ::unsetenv("CINDERJOB_CAPTURE_RAW");
}
