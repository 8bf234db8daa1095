// The engine process and its line protocol, against the fixture kit's
// scripted fake engine: launch command and environment, the ready handshake,
// reply matching, line framing, process ends and restarts.
#include "EngineFixture.h"
#include "Library/Log.h"
#include "Platform/Testing/QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

using EngineProcessTest = EngineFixture;

// The fake sends back the request it received under "echo", which shows what the engine really
// wrote. Only for outcomes with a result, as the optional is not checked here.
json::Value echoOf(const RequestOutcome& outcome) {
    return outcome.result->at("echo");
}

} // namespace

TEST_F(EngineProcessTest, LaunchesTheServerWithExactlyItsCommandAndEnvironment) {
    Engine& e = makeEngine();
    ASSERT_TRUE(e.isAvailable());
    EXPECT_EQ(e.paths()->dir, engineDir) << "the first candidate with an interpreter";
    // Counted before the launch, since earlier tests in the same process may have logged the same
    // line.
    const int readyLines = logCount("engine ready, yt-dlp 2024.01.01");
    e.start();
    // The payload brings an id of its own, 77, to show that the engine replaces it: the echo must
    // carry 1, the first number of a new engine.
    const RequestOutcome outcome = sendAndWait({{"op", "version"}, {"id", 77}});
    ASSERT_TRUE(outcome.result) << outcome.errorText().toStdString();
    // Compared as maps: the order of a reply's keys carries no meaning.
    EXPECT_EQ(json::Parsed(echoOf(outcome)), (json::Parsed{{"op", "version"}, {"id", 1}}))
        << "the engine numbers requests itself";

    const auto launched = records("launches.jsonl");
    ASSERT_EQ(launched.size(), 1u);
    // The interpreter is named by its path in the engine folder, not by the link's target. -I cuts
    // Python off from the user's packages and PYTHON variables, and -B stops it writing bytecode
    // into the engine folder.
    const json::Value expectedArgv = {interpreter().toStdString(), "-I", "-B",
                                      (engineDir + "/resolverd.py").toStdString()};
    EXPECT_EQ(launched[0]["argv"], expectedArgv);
    // The comparison covers the whole environment, so a variable inherited from the test's own
    // process would fail it as surely as one left out.
    const json::Value expectedEnvironment = {
        {"HOME", root.filePath("home").toStdString()},
        {"PATH", "/usr/bin:/bin"},
        {"TMPDIR", root.filePath("tmp").toStdString()},
        {"PYTHONDONTWRITEBYTECODE", "1"},
        {"ORVANE_JS_RUNTIME", (engineDir + "/orvane-jsc").toStdString()},
        {"ORVANE_ENGINE_OVERLAY", overlay().toStdString()},
    };
    // Key order carries no meaning in the recorded environment.
    EXPECT_EQ(nlohmann::json(launched[0]["environ"]), nlohmann::json(expectedEnvironment));
    EXPECT_EQ(e.version(), QString("2024.01.01"));
    EXPECT_EQ(logCount("engine ready, yt-dlp 2024.01.01"), readyLines + 1);
}

TEST_F(EngineProcessTest, RequestsWaitForADelayedReadyLine) {
    struct Case {
        const char* name;
        json::Value version; // null: key left out
        std::optional<QString> expected;
        QString logLine;
    };
    // A version that is absent or not a string does not spoil the ready line: requests are still
    // answered, version() stays empty and the log shows a question mark.
    const std::vector<Case> cases = {
        {"text", "2023.03.04", QString("2023.03.04"), "engine ready, yt-dlp 2023.03.04"},
        {"missing", nullptr, std::nullopt, "engine ready, yt-dlp ?"},
        {"not text", 20230304, std::nullopt, "engine ready, yt-dlp ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one engine folder, so the record is cleared to let each count its
        // launches from zero.
        QFile::remove(engineDir + "/launches.jsonl");
        scriptServer({{"readyDelay", 0.4}, {"version", c.version}});
        Engine& e = makeEngine();
        const int before = logCount(c.logLine);
        QElapsedTimer timer;
        timer.start();
        // Nothing called start(), so the request itself has to launch the process and then wait
        // for the ready line.
        auto outcome = send({{"op", "version"}});
        EXPECT_FALSE(outcome->done);
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        // The fake holds the ready line back for 0.4 seconds. The limit is 50 ms lower to leave
        // room for differences between the two clocks.
        EXPECT_GE(timer.elapsed(), 350) << "answered only after the ready line";
        EXPECT_TRUE(outcome->result) << outcome->errorText().toStdString();
        EXPECT_EQ(e.version(), c.expected);
        EXPECT_EQ(logCount(c.logLine), before + 1);
        EXPECT_EQ(launches(), 1u) << "one launch however many waited";
    }
}

TEST_F(EngineProcessTest, RepliesArrivingOutOfOrderCompleteTheirOwnRequests) {
    makeEngine().start();
    // A second between the answers keeps their order on a busy machine.
    auto slow = sendFake("a", {{"delay", 2.0}});
    auto fast = sendFake("b", {{"delay", 0.0}});
    auto middle = sendFake("c", {{"delay", 1.0}});
    ASSERT_TRUE(waitUntil([&] { return slow->done && fast->done && middle->done; }));
    EXPECT_EQ(fast->order, 1);
    EXPECT_EQ(middle->order, 2);
    EXPECT_EQ(slow->order, 3);
    EXPECT_EQ(echoOf(*slow)["op"], "a");
    EXPECT_EQ(echoOf(*fast)["op"], "b");
    EXPECT_EQ(echoOf(*middle)["op"], "c");
    // Ids are handed out in call order.
    EXPECT_EQ(echoOf(*slow)["id"], 1);
    EXPECT_EQ(echoOf(*fast)["id"], 2);
    EXPECT_EQ(echoOf(*middle)["id"], 3);
}

TEST_F(EngineProcessTest, LinesAreFramedByLineFeedsWhateverTheChunks) {
    makeEngine().start();
    // Two replies in one write, one reply in five pieces, and lines that are
    // no reply at all in front of another.
    auto heldBack = sendFake("held", {{"hold", true}});
    ASSERT_TRUE(waitUntil([&] { return records("requests.jsonl").size() == 1; }));
    // The request has reached the fake by now. The pause and the turn of the event loop give a
    // reply sent too early the chance to arrive, without which the next check would prove little.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(heldBack->done);
    // This request releases the held reply, so the two answers can reach the engine in one read
    // and must be separated at the line feed.
    auto merged = sendFake("merged", {{"release", true}, {"delay", 0.1}});
    // The text alone has 3000 characters, so each of the five pieces ends far from a line end
    // unless it is the last, and the engine has to collect them before parsing.
    auto split = sendFake("split", {{"split", 5}, {"result", {{"text", std::string(3000, 'x')}}}});
    // None of these lines may end a request: an empty one, plain text, an array, an id given as
    // text, an id nobody waits for, a fractional id and broken JSON. This is the fourth request,
    // so an id of 4.5 cut down to 4 would hit the very request being tested.
    auto afterGarbage =
        sendFake("garbage",
                 {{"before",
                   {"\n", "plain text\n", "[1,2,3]\n", "{\"id\":\"7\",\"ok\":true,\"result\":1}\n",
                    "{\"id\":999,\"ok\":true,\"result\":1}\n", "{\"id\":4.5}\n", "{broken\n"}}});
    ASSERT_TRUE(waitUntil(
        [&] { return heldBack->done && merged->done && split->done && afterGarbage->done; }));
    EXPECT_EQ(echoOf(*heldBack)["op"], "held");
    EXPECT_EQ(echoOf(*merged)["op"], "merged");
    EXPECT_EQ(split->result, (json::Value{{"text", std::string(3000, 'x')}}));
    EXPECT_EQ(echoOf(*afterGarbage)["op"], "garbage");
}

TEST_F(EngineProcessTest, FailedRepliesCarryTheEnginesTextAndTimingsAreLogged) {
    makeEngine().start();
    // The sum of three counts is taken before the requests, and each case must add one, failed
    // replies included.
    const int timings = logCount("engine request 1 took 42 ms") +
                        logCount("engine request 2 took 7 ms") +
                        logCount("engine request 3 took 9 ms");
    struct Case {
        const char* name;
        json::Value fake;
        QString error;
    };
    // The order matters: the last case writes its reply out in full with id 3, so it has to be the
    // third request of a new engine. Without a text from the engine, whether the reply says ok or
    // not, the error falls back to "Resolver error".
    const std::vector<Case> cases = {
        {"engine error",
         {{"error", "ERROR: [generic] Unsupported URL: x"}, {"ms", 42}},
         "ERROR: [generic] Unsupported URL: x"},
        {"ok without result", {{"noResult", true}, {"ms", 7}}, "Resolver error"},
        {"not ok, no text", {{"raw", "{\"id\":3,\"ok\":false,\"ms\":9}\n"}}, "Resolver error"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const RequestOutcome outcome = sendAndWait({{"op", "x"}, {"fake", c.fake}});
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), ResolverError::Kind::failed);
        EXPECT_EQ(outcome.errorText(), c.error);
    }
    EXPECT_EQ(logCount("engine request 1 took 42 ms") + logCount("engine request 2 took 7 ms") +
                  logCount("engine request 3 took 9 ms"),
              timings + 3);

    // Searched by the start of the line, so a timing with whatever number would be noticed. A
    // reply whose ms is null must succeed and log none.
    const int before = static_cast<int>(Log::tail().filter("engine request 4 took").size());
    const RequestOutcome noTiming = sendAndWait({{"op", "x"}, {"fake", {{"ms", nullptr}}}});
    EXPECT_TRUE(noTiming.result);
    EXPECT_EQ(Log::tail().filter("engine request 4 took").size(), before);
}

TEST_F(EngineProcessTest, AReplyThatCannotBeReadWholeFailsItsRequestAndTheEngineGoesOn) {
    makeEngine().start();
    // Python writes integers of any length: a page's view count of 400 digits
    // reaches the reply as it is. Nothing holds it, nor 1e400.
    const std::string huge(400, '9');
    // An integer too large, a real number too large and a negative integer too large: each is
    // valid JSON text but has no number type to hold it.
    const std::string results[] = {"{\"view_count\":" + huge + "}", "[1e400]",
                                   "{\"n\":-" + huge + "}"};
    // The raw replies carry their id themselves, so this counter has to keep step with the
    // engine's own numbering: 1, 2 and 3 for the three results.
    int id = 0;
    for (const std::string& result : results) {
        // Cut to 20 characters so that a failure does not print all 400 digits.
        SCOPED_TRACE(result.substr(0, 20));
        ++id;
        const std::string raw =
            "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"result\":" + result + "}\n";
        const RequestOutcome outcome = sendAndWait({{"op", "x"}, {"fake", {{"raw", raw}}}});
        // The request ends with an error instead of waiting forever, so the id must be found even
        // though the line as a whole cannot be read.
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), ResolverError::Kind::failed);
        EXPECT_EQ(outcome.errorText(),
                  "Unreadable reply from the resolver engine: number out of range");
    }
    // A line without a readable id answers nobody and disturbs nothing.
    const RequestOutcome next = sendAndWait(
        {{"op", "after"}, {"fake", {{"before", {"{\"ok\":true,\"result\":" + huge + "}\n"}}}}});
    ASSERT_TRUE(next.result);
    EXPECT_EQ(echoOf(next)["op"], "after");
}

TEST_F(EngineProcessTest, StandardErrorGoesToTheLogChunkByChunk) {
    // The chunk's closing line break is dropped; one inside it is logged as an
    // escape, so the log line stays one.
    scriptServer({{"stderr", "warming up\n"}});
    // The text is written at every launch, so its count is compared with an earlier one. The
    // request texts further down are expected exactly once, and no other test in this process may
    // log them.
    const int before = logCount("engine stderr: warming up");
    makeEngine().start();
    // Written apart, read apart: a request sent at once could have its
    // text read in one chunk with the start's.
    EXPECT_TRUE(waitUntil([&] { return logCount("engine stderr: warming up") == before + 1; }));
    // A carriage return before the closing line feed has to go as well, and the accented letter
    // must survive the decoding.
    EXPECT_TRUE(
        sendAndWait({{"op", "x"}, {"fake", {{"stderr", "fetching page \u00e9\r\n"}}}}).result);
    EXPECT_TRUE(waitUntil([] { return logCount("engine stderr: fetching page \u00e9") == 1; }));
    // Still one more than before: text that was logged once must not come again with the next
    // chunk.
    EXPECT_EQ(logCount("engine stderr: warming up"), before + 1);
    EXPECT_TRUE(sendAndWait({{"op", "x"}, {"fake", {{"stderr", "first\nLOG forged\n"}}}}).result);
    EXPECT_TRUE(waitUntil([] { return logCount("engine stderr: first\\nLOG forged") == 1; }));
}

TEST_F(EngineProcessTest, AnEngineThatExitsFailsEveryPendingRequestAndTheNextOneRelaunches) {
    Engine& e = makeEngine();
    e.start();
    // The number in brackets is the exit status that the crash request asks for below, and the
    // level is part of the counted text.
    const int exits = logCount("ERROR engine exited (3)");
    std::vector<std::shared_ptr<RequestOutcome>> hanging;
    for (int i = 0; i < 3; ++i)
        hanging.push_back(sendFake("hang", {{"hang", true}}));
    // Waits until the fake has recorded all three, so they are truly pending in the process when
    // it ends and not still on their way.
    ASSERT_TRUE(waitUntil([&] { return records("requests.jsonl").size() == 3; }));
    auto crash = sendFake("crash", {{"exit", 3}});
    ASSERT_TRUE(waitUntil([&] { return crash->done; }));
    for (const auto& outcome : hanging) {
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->errorText(), "Resolver engine exited unexpectedly");
    }
    EXPECT_EQ(crash->errorText(), "Resolver engine exited unexpectedly");
    EXPECT_EQ(logCount("ERROR engine exited (3)"), exits + 1);
    EXPECT_EQ(e.version(), QString("2024.01.01")) << "kept after the end";
    EXPECT_EQ(launches(), 1u) << "nothing relaunched by the end itself";

    // The end left the engine without a process, and it is this request that starts the second
    // one.
    const RequestOutcome next = sendAndWait({{"op", "again"}});
    ASSERT_TRUE(next.result) << next.errorText().toStdString();
    // The three hanging requests took ids 1 to 3 and the crash took 4. Starting again at 1 in the
    // new process would give 1 here.
    EXPECT_EQ(echoOf(next)["id"], 5) << "ids keep growing across processes";
    const auto launched = records("launches.jsonl");
    ASSERT_EQ(launched.size(), 2u);
    // The process that answered is the one recorded by the second launch.
    EXPECT_EQ(next.result->at("pid"), launched[1]["pid"]);
}

TEST_F(EngineProcessTest, AnEngineThatExitsBeforeItsReadyLineFailsTheWaiters) {
    // One entry for each launch: the first never sends a ready line, the second is an empty object
    // and behaves normally.
    scriptServer(
        {{"launches",
          {{{"readyDelay", 0.3}, {"noReady", true}, {"stderr", "x"}}, json::Value::object()}}});
    Engine& e = makeEngine();
    e.start();
    auto first = send({{"op", "a"}});
    auto second = send({{"op", "b"}});
    // Stopping must come after the launch is recorded, so that there is a process to end while
    // both requests still wait.
    ASSERT_TRUE(waitUntil([&] { return launches() == 1; }));
    // End the first process while both wait for its ready line.
    e.stop();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->errorText(), "Resolver engine exited unexpectedly");
    EXPECT_EQ(second->errorText(), "Resolver engine exited unexpectedly");
    // The version comes from the ready line, which this process never sent.
    EXPECT_EQ(e.version(), std::nullopt);

    // Stopping is not final: the next request launches a second process and is answered by it.
    const RequestOutcome next = sendAndWait({{"op", "c"}});
    EXPECT_TRUE(next.result) << next.errorText().toStdString();
    EXPECT_EQ(launches(), 2u);
}

TEST_F(EngineProcessTest, StopClosesTheInputAndTheExitFailsWhatIsPending) {
    Engine& e = makeEngine();
    e.start();
    // An answered request first shows that the process is ready. It also counts in the record,
    // hence the 2 expected below.
    EXPECT_TRUE(sendAndWait({{"op", "a"}}).result);
    auto pending = sendFake("hang", {{"hang", true}});
    ASSERT_TRUE(waitUntil([&] { return records("requests.jsonl").size() == 2; }));
    // Status 0 means that the fake left by itself when its input closed and was not killed. The
    // end is logged as an error even so.
    const int exits = logCount("ERROR engine exited (0)");
    e.stop();
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_EQ(pending->errorText(), "Resolver engine exited unexpectedly");
    EXPECT_EQ(logCount("ERROR engine exited (0)"), exits + 1);
    EXPECT_EQ(e.version(), QString("2024.01.01"));
}

TEST_F(EngineProcessTest, WithoutARunnableInterpreterTheEngineIsUnavailable) {
    struct Case {
        const char* name;
        std::function<void()> breakFolder;
    };
    // The cases run in this order on one folder and do not repair it, so each one breaks the
    // interpreter completely by itself.
    const std::vector<Case> cases = {
        {"no interpreter",
         [&] {
             QFile::remove(interpreter());
         }},
        {"not executable",
         [&] {
             // The link has to go before the file is opened: opening it for writing would follow
             // the link to the system's Python.
             QFile::remove(interpreter());
             QFile file(interpreter());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Readable and writable but without the execute bit, so the file exists and still
             // cannot serve as an interpreter.
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakFolder();
        Engine& e = makeEngine();
        EXPECT_FALSE(e.isAvailable());
        // Starting an unavailable engine must do nothing, which the launch count at the end of the
        // loop confirms.
        e.start();
        const RequestOutcome outcome = sendAndWait({{"op", "version"}});
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, ResolverError::toolMissing("Resolver engine"));

        std::exception_ptr error;
        // An update reports the missing engine by throwing, so await returns no value and hands
        // the exception over for the checks below.
        EXPECT_FALSE(await(e.update("stable"), &error));
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const ResolverError& thrown) {
            EXPECT_EQ(thrown, ResolverError::toolMissing("Resolver engine"));
        }
        // A rollback answers false instead of throwing. An exception would leave the optional
        // empty, and an empty optional does not equal false, so this tells the two apart.
        EXPECT_EQ(await(e.rollback(), nullptr), false);
        EXPECT_EQ(launches(), 0u);
        EXPECT_EQ(updateRuns(), 0u);
    }
}

TEST_F(EngineProcessTest, AFailedLaunchIsLoggedAndTriedAgainByTheNextRequest) {
    // A fatal assertion inside a helper only leaves that helper, and this wrapper makes the test
    // itself stop there.
    ASSERT_NO_FATAL_FAILURE(breakInterpreter());
    Engine& e = makeEngine();
    // The interpreter still passes the check for being available, so the fault shows only when a
    // launch is tried.
    ASSERT_TRUE(e.isAvailable());
    const RequestOutcome failed = sendAndWait({{"op", "version"}});
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(*failed.error, ResolverError::toolMissing("Resolver engine"));
    const auto lastError = Log::lastErrorLine();
    ASSERT_TRUE(lastError);
    EXPECT_TRUE(lastError->startsWith("engine failed to start: ")) << lastError->toStdString();

    // The interpreter is repaired under the same engine object, so the next request succeeds only
    // if the failed launch was not remembered.
    QFile::remove(interpreter());
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), interpreter()));
    const RequestOutcome next = sendAndWait({{"op", "version"}});
    EXPECT_TRUE(next.result) << next.errorText().toStdString();
}

namespace {

// Parameters, not lambda captures: the coroutine outlives the call.
QCoro::Task<> tagRequest(Engine* engine, std::string tag, std::atomic<int>* wrong,
                         std::atomic<int>* answered, int* left, QEventLoop* loop) {
    try {
        auto request = engine->request({{"op", "tag"}, {"tag", tag}});
        const QByteArray bytes = co_await request;
        // The tag is unique to one request, so a reply delivered to the wrong caller, or a line
        // mixed with another, shows up as a difference.
        if (json::parse(bytes)["echo"]["tag"] != tag)
            ++*wrong;
    } catch (...) {
        // A failed request counts as wrong but goes on to be counted as answered, otherwise its
        // thread's loop and the test would wait in vain.
        ++*wrong;
    }
    ++*answered;
    // A plain int is enough because each thread has its own, while the other two counters are
    // shared by all threads and therefore atomic.
    if (--*left == 0)
        loop->quit();
}

} // namespace

TEST_F(EngineProcessTest, ConcurrentRequestsFromOtherThreadsKeepTheirLinesWhole) {
    makeEngine().start();
    // Callers on threads of their own, each with its own event loop.
    constexpr int threads = 4;
    // Four threads with 15 requests each make 60 answers to wait for.
    constexpr int perThread = 15;
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while the thread
        // runs, and the rest is shared by reference.
        workers.emplace_back(QThread::create([&, t] {
            QEventLoop loop;
            int left = perThread;
            for (int i = 0; i < perThread; ++i) {
                // The padding makes each line longer than 20,000 bytes, far more than the 4096 a
                // Linux pipe accepts in one piece, so lines written without coordination could
                // become mixed.
                const std::string tag =
                    std::to_string(t) + ":" + std::to_string(i) + std::string(20000, 'p');
                // Returns at the request's first wait, so a thread can have all its requests open
                // before its loop starts to deliver the answers.
                tagRequest(engine.get(), tag, &wrong, &answered, &left, &loop);
            }
            loop.exec();
        }));
        workers.back()->start();
    }
    // The main thread has to keep handling events here, so it cannot simply wait for the workers.
    // The limit is twice the usual one because of the amount of data.
    ASSERT_TRUE(waitUntil([&] { return answered == threads * perThread; }, 30000));
    // The threads use the counters and the list's own objects by reference, so they must have
    // ended before these go out of scope.
    for (auto& worker : workers)
        worker->wait();
    EXPECT_EQ(wrong, 0);
}

namespace orvane {
namespace {

// A test run names the kit's engine folder in place of the bundle's; the
// entry point keeps the variable only for the test modes.
TEST(EngineSetup, ATestFolderReplacesTheBundlesEngineFolder) {
    ::setenv(Engine::testFolderVariable, "/kit/engine", 1);
    // The variable is read during this call and unset right after it, so the second setup and
    // later tests do not see it.
    const Engine::Setup named = Engine::Setup::application();
    ::unsetenv(Engine::testFolderVariable);
    // The named folder is the only candidate, so a test run cannot fall back to another engine
    // unnoticed.
    EXPECT_EQ(named.candidates, QStringList{QStringLiteral("/kit/engine")});
    const Engine::Setup plain = Engine::Setup::application();
    EXPECT_FALSE(plain.candidates.contains(QStringLiteral("/kit/engine")));
    // The variable changes where the engine is looked for, not where its overlay lies.
    EXPECT_EQ(plain.overlayDir, named.overlayDir);
}

} // namespace
} // namespace orvane
