// The service object with a scripted fake task: exit statuses, result frames
// against the exit, status and progress frames, cancellation with signal
// escalation, duplicate job ids, file tokens and scratch folders. Status
// messages travel over real connections to a listener of the test.
#include "Linkwell/ServiceProcess.h"
#include "ServiceTestSupport.h"
#include "TrelixService/CinderjobProcess.h"
#include "TrelixService/TrelixInvokeService.h"
#include "TrelixServiceFramework/FFmpegVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sstream>
#include <sys/time.h>

using namespace trelix;
using namespace trelix::testing;
using json = nlohmann::json;

namespace {

// The test's end of one job. The handler made by reply captures the catcher's address, so a Job
// must stay at the same place in memory until its last answer has arrived.
struct Job {
    std::string id = UUID::random().text();
    std::shared_ptr<StatusRecorder> status = std::make_shared<StatusRecorder>();
    ReplyCatcher reply;
};

// Besides being a status message, this step serves as a ready signal: a test that has heard it
// knows that the steps placed before it have run.
const std::string statusFrame = R"(err:{"status":{"domain":"info","message":"ready","indent":0}})";

// Returns the bare progress object without its "progress" key, so that a caller can wrap it and
// add a sibling key such as "status" to the same frame.
std::string progressJSON(int frame) {
    return R"({"frame":)" + std::to_string(frame) +
           R"(,"fps":25,"input":0,"stream":0,"quality":1,"duplicateFrames":0,"droppedFrames":0,"finished":false})";
}

// Backdates an entry so that the sweep's age check can be tested without waiting. lutimes acts on
// a symbolic link itself and not on what it points to.
void setModified(const std::string& path, std::chrono::seconds ago) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // Entry 0 is the access time and entry 1 the modification time; both are moved back by the
    // same amount.
    timeval times[2] = {now, now};
    times[0].tv_sec -= ago.count();
    times[1].tv_sec -= ago.count();
    ::lutimes(path.c_str(), times);
}

// googletest builds a new fixture for each test, so tests share neither a service nor a scratch
// parent folder. The folder is declared before the service because the service's initializer needs
// its path; it is also destroyed after it.
class ServiceTest : public ::testing::Test {
protected:
    // Sends one scripted job and returns without waiting, so a test can have several running at
    // once and then wait on each reply. Tokens and handles are paired by position. An id is passed
    // only to reuse that of another job.
    std::unique_ptr<Job> start(std::vector<std::string> steps, std::vector<std::string> tokens = {},
                               std::vector<linkwell::FileHandle> handles = {},
                               std::optional<std::string> id = std::nullopt) {
        // The job lives on the heap because the reply handler keeps a pointer into it: moving the
        // unique_ptr into a vector, or growing that vector, leaves the address unchanged.
        auto job = std::make_unique<Job>();
        if (id)
            job->id = *id;
        // The listener is resumed before its endpoint is handed over, so that it is ready when the
        // service connects back with status messages.
        job->status->resume();
        service->invoke(job->id, job->status->endpoint(),
                        FFmpegRequest("-script", std::move(steps)), std::move(tokens),
                        std::move(handles), job->reply.reply());
        return job;
    }

    // Must match the name the service itself gives a scratch folder; the tests use it both to look
    // for folders the service made and to plant entries in its way.
    std::string scratchFolder(const std::string& id) const {
        return temp.path() + "/scratch-" + id;
    }

    TemporaryDirectory temp;
    // 0.2 is the grace period in seconds between the steps of the signal escalation, kept short so
    // that cancelled tasks end quickly. The last argument is the folder in which scratch folders
    // are made and swept.
    std::shared_ptr<TrelixInvokeService> service = std::make_shared<TrelixInvokeService>(
        fakeTask(), 0.2, linkwell::Listener::anonymous(), temp.path());
};

} // namespace

TEST_F(ServiceTest, ExitStatusesMapToServiceErrors) {
    struct Case {
        std::string step;
        std::optional<ServiceError> expected; // none: "Success"
    } cases[] = {
        {"exit:0", std::nullopt},
        {"exit:1", ServiceError::failure},
        {"exit:2", ServiceError::insufficientArguments},
        {"exit:3", ServiceError::invalidArgument},
        {"exit:4", ServiceError::unknownRequest},
        {"exit:5", ServiceError::unexpectedExit},
        {"exit:123", ServiceError::hardExit},
        {"exit:124", ServiceError::unexpectedExit},
        {"exit:255", ServiceError::uncaughtSignal},
        {"raise:9", ServiceError::uncaughtSignal},
        {"raise:11", ServiceError::uncaughtSignal},
    };
    // The jobs are all started before the first wait, so they overlap, and each status must reach
    // the reply of its own job.
    std::vector<std::unique_ptr<Job>> jobs;
    for (const auto& c : cases)
        jobs.push_back(start({c.step}));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_TRUE(jobs[i]->reply.wait()) << cases[i].step;
        EXPECT_EQ(jobs[i]->reply.serviceError(), cases[i].expected) << cases[i].step;
        // An answer is either a result or an error: with an error the result must be nil, and
        // without one it is the text "Success".
        if (!cases[i].expected)
            EXPECT_EQ(jobs[i]->reply.resultText(), "Success");
        else
            EXPECT_TRUE(jobs[i]->reply.result().isNil());
    }
    // Polled, so the test does not depend on the last job being deregistered at the very moment
    // its reply arrives.
    EXPECT_TRUE(eventually([&] { return service->runningJobCount() == 0; }));
}

TEST_F(ServiceTest, AResultFrameIsNeverLostToTheExit) {
    // The task writes its result while it exits; the exit must never win.
    for (int batch = 0; batch < 10; ++batch) {
        // Twenty overlapping jobs in each of ten batches give 200 chances for the exit to overtake
        // the frame. A batch is released only after its replies have arrived.
        std::vector<std::unique_ptr<Job>> jobs;
        for (int i = 0; i < 20; ++i)
            jobs.push_back(start({R"(out:{"codecs":[{"name":"h264"}]})"}));
        for (auto& job : jobs) {
            ASSERT_TRUE(job->reply.wait());
            ASSERT_FALSE(job->reply.error());
            // Had the exit answered first, the result would be the text "Success" instead of the
            // frame, and the failure message below would print it.
            auto result = job->reply.result().toJSON();
            ASSERT_TRUE(result) << job->reply.resultText();
            EXPECT_EQ((*result)["codecs"][0]["name"], "h264");
        }
    }
}

// An object under the top-level "version" key is answered as a typed FFmpegVersion and not as
// plain JSON. The inner "version" is the version text, here "5.1".
TEST_F(ServiceTest, AVersionFrameAnswersWithAVersion) {
    auto job = start({R"(out:{"version":{"version":"5.1","compiler":"gcc","ffmpegCopyright":"c",)"
                      R"("configuration":"--x","libraries":{"libavutil":"57"}}})"});
    ASSERT_TRUE(job->reply.wait());
    auto version = job->reply.result().as<FFmpegVersion>();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version(), "5.1");
    EXPECT_EQ(version->libraries.at("libavutil"), "57");
}

TEST_F(ServiceTest, StandardOutputFramesAndTheirOrder) {
    // Empty JSON, an array and a version that does not decode are skipped;
    // the exit then answers.
    auto skipped = start({"out:{}", "out:[1,2]", R"(out:{"version":3})", "exit:0"});
    ASSERT_TRUE(skipped->reply.wait());
    EXPECT_EQ(skipped->reply.resultText(), "Success");

    // The first qualifying frame answers; a second one changes nothing.
    auto first = start({R"(out:{"a":1})", R"(out:{"b":2})", "exit:0"});
    ASSERT_TRUE(first->reply.wait());
    EXPECT_EQ(*first->reply.result().toJSON(), json::parse(R"({"a":1})"));
    // The catcher counts each call, so a late second answer, from the other frame or from the
    // exit, would raise the count to 2 within this pause.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(first->reply.calls(), 1);
}

// Nine steps yield four events. The empty object, the array, the text that is not JSON and the
// unknown domain are skipped without failing the job, unlike a non-empty object with neither known
// key, which the next test shows to be an invalid response.
TEST_F(ServiceTest, StandardErrorFramesBecomeStatusAndProgress) {
    auto job =
        start({statusFrame, "err:{\"progress\":" + progressJSON(1) + "}",
               "err:{\"progress\":" + progressJSON(2) +
                   R"(,"status":{"domain":"error","message":"dropped","indent":0}})",
               "err:{}", "err:[ ]", "err:not json at all",
               R"(err:{"status":{"domain":"nonsense","message":"skipped","indent":0}})",
               "dribble-err:" +
                   std::string(R"({"status":{"domain":"warning","message":"slow","indent":2}})"),
               "exit:0"});
    ASSERT_TRUE(job->reply.wait());
    EXPECT_EQ(job->reply.resultText(), "Success");
    // Status messages travel over their own connection, so the reply may overtake them; the test
    // has to wait for the events separately before it copies them.
    ASSERT_TRUE(job->status->waitForCount(4));
    auto events = job->status->events();
    ASSERT_EQ(events.size(), 4u);
    ASSERT_TRUE(events[0].status);
    EXPECT_EQ(events[0].status->message(), "ready");
    ASSERT_TRUE(events[1].progress);
    EXPECT_EQ(events[1].progress->frame, 1);
    ASSERT_TRUE(events[2].progress); // progress wins over a status in the same frame
    EXPECT_EQ(events[2].progress->frame, 2);
    ASSERT_TRUE(events[3].status);
    EXPECT_EQ(events[3].status->message(), "slow");
    EXPECT_EQ(events[3].status->indent(), 2);
}

// An unusable stream must end the job by itself. The task would otherwise sleep beyond the 15 s
// limit of wait(), so a reply in time cannot stem from a normal exit.
TEST_F(ServiceTest, BrokenStreamsAreInvalidResponses) {
    TemporaryDirectory logs;
    std::string termLog = logs.file("term");
    struct Case {
        std::vector<std::string> steps;
    } cases[] = {
        {{R"(err:{"unrelated":1})"}},
        {{"rawout:00000000"}},
        {{"rawerr:04000001"}},
    };
    std::vector<std::unique_ptr<Job>> jobs;
    for (auto& c : cases) {
        auto steps = c.steps;
        // Each task gets its own token and its own handle on the one shared log. The handles are
        // opened for appending, so the lines add up to three, one per task.
        auto [logToken, onTerm] = termLogStep("exit");
        // The SIGTERM step goes first: the task must be ready to log the signal before its broken
        // output makes the service stop it.
        steps.insert(steps.begin(), onTerm);
        steps.push_back("sleep:20000");
        jobs.push_back(start(steps, {logToken}, {openForAppending(termLog)}));
    }
    // The replies may come before the tasks have logged their signal, which is why the log is
    // polled afterwards and not read once.
    for (auto& job : jobs) {
        ASSERT_TRUE(job->reply.wait());
        EXPECT_EQ(job->reply.serviceError(), ServiceError::invalidResponse);
    }
    // Each task was stopped, not left to sleep.
    EXPECT_TRUE(eventually([&] { return lines(readFile(termLog)).size() == 3; }));
}

TEST_F(ServiceTest, CancelAnswersAtOnceThenEscalates) {
    TemporaryDirectory logs;
    std::string stubborn = logs.file("stubborn");
    std::string polite = logs.file("polite");
    // A grace period long enough that an answer held back until the end of
    // the escalation could not pass for an answer at once, however busy the
    // machine.
    constexpr auto grace = 2s;
    // Replaces the fixture's service with one whose grace period of 2.0 seconds equals the
    // constant above; the two must be changed together.
    service = std::make_shared<TrelixInvokeService>(fakeTask(), 2.0,
                                                    linkwell::Listener::anonymous(), temp.path());
    auto [stubbornToken, ignoringTerm] = termLogStep("ignore");
    auto [politeToken, exitingTerm] = termLogStep("exit");
    // The status frame follows the SIGTERM step, so hearing it means that the task already handles
    // the signal.
    auto ignoring = start({ignoringTerm, statusFrame, "wait-term"}, {stubbornToken},
                          {openForAppending(stubborn)});
    auto exiting =
        start({exitingTerm, statusFrame, "wait-term"}, {politeToken}, {openForAppending(polite)});
    // Cancelling earlier could hit a task that still has the default action for SIGTERM: it would
    // die without logging a line, and the counts below would be wrong.
    ASSERT_TRUE(ignoring->status->waitForCount(1));
    ASSERT_TRUE(exiting->status->waitForCount(1));

    // Taken before the first cancel, so the measured time includes the calls to cancel as well as
    // the wait for the answer.
    auto cancelled = std::chrono::steady_clock::now();
    service->cancel(ignoring->id);
    service->cancel(ignoring->id); // a second cancel changes nothing
    service->cancel(exiting->id);
    ASSERT_TRUE(ignoring->reply.wait());
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, grace);
    EXPECT_EQ(ignoring->reply.serviceError(), ServiceError::cancelled);
    // The bare number is checked as well as the enumerator, since the code is what a remote error
    // carries; renumbering the enum would show up here.
    EXPECT_EQ(ignoring->reply.error()->code, 8);
    ASSERT_TRUE(exiting->reply.wait());
    EXPECT_EQ(exiting->reply.serviceError(), ServiceError::cancelled);

    // SIGTERM, SIGTERM a grace period later, then SIGKILL: the stubborn task
    // records two and is gone; the polite one exits at the first.
    EXPECT_TRUE(eventually([&] { return lines(readFile(stubborn)).size() == 2; }, 20s));
    // Leaves time for an unwanted third line, for instance if the second cancel had begun an
    // escalation of its own.
    std::this_thread::sleep_for(600ms);
    auto stubbornTerms = lines(readFile(stubborn));
    ASSERT_EQ(stubbornTerms.size(), 2u);
    // Skips the five characters before the number on each line; the rest is a time in
    // milliseconds. Two signals one grace period apart differ by about 2000, and the limit of 1500
    // allows for delays in logging.
    long first = std::stol(stubbornTerms[0].substr(5));
    long second = std::stol(stubbornTerms[1].substr(5));
    EXPECT_GE(second - first, 1500);
    EXPECT_EQ(lines(readFile(polite)).size(), 1u);
    EXPECT_EQ(ignoring->reply.calls(), 1);
    EXPECT_EQ(exiting->reply.calls(), 1);
    // Both tasks are gone, so nothing keeps the service from exiting.
    EXPECT_TRUE(eventually(
        [] { return linkwell::ServiceProcess::shared().automaticTerminationDisabledCount() == 0; },
        20s));

    service->cancel("not-a-running-job"); // ignored
}

TEST_F(ServiceTest, ASecondJobWithARunningIDIsRefused) {
    auto first = start({statusFrame, "sleep:20000"});
    // The first job must be known to be running before its id is used again, or the second might
    // not collide with it.
    ASSERT_TRUE(first->status->waitForCount(1));
    auto second = start({"exit:0"}, {}, {}, first->id);
    ASSERT_TRUE(second->reply.wait());
    EXPECT_EQ(second->reply.serviceError(), ServiceError::invalidArgument);
    // The refusal must leave the first job's entry in place: neither replaced by the second job
    // nor removed along with it.
    EXPECT_EQ(service->runningJobCount(), 1u);

    // Cancelling by the shared id must still reach the first job; its cancelled error shows that
    // the id still belongs to it.
    service->cancel(first->id);
    ASSERT_TRUE(first->reply.wait());
    EXPECT_EQ(first->reply.serviceError(), ServiceError::cancelled);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(first->reply.calls(), 1);
    EXPECT_EQ(second->reply.calls(), 1);

    // Once the first has completed, its id may be used again.
    auto third = start({"exit:0"}, {}, {}, first->id);
    ASSERT_TRUE(third->reply.wait());
    EXPECT_EQ(third->reply.resultText(), "Success");
}

TEST_F(ServiceTest, FileTokensBecomeDescriptorNumbers) {
    std::string a = FFmpegRequest::token(UUID::random());
    std::string b = FFmpegRequest::token(UUID::random());
    // The first two steps write through the descriptors, "args" makes the task answer with its own
    // argument list, and the last argument checks several tokens in one string, with one of them
    // repeated.
    auto job = start({"write-fd:" + a + ":hello", "write-fd:" + b + ":world", "args",
                      "pipe:" + a + "+" + b + "+" + a},
                     {a, b}, {openForWriting(temp.file("a")), openForWriting(temp.file("b"))});
    ASSERT_TRUE(job->reply.wait());
    auto result = job->reply.result().toJSON();
    ASSERT_TRUE(result);
    auto args = (*result)["args"];
    // Six entries: the program at 0, the request word at 1, then the four steps at 2 to 5. Entry 4
    // is the word "args" itself.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[1], "-script"); // the request word is not transformed
    // Numbers follow the position in the token list, starting at 10: a is first and becomes 10, b
    // is second and becomes 11.
    EXPECT_EQ(args[2], "write-fd:10:hello");
    EXPECT_EQ(args[3], "write-fd:11:world");
    EXPECT_EQ(args[5], "pipe:10+11+10");
    // The right numbers alone would not prove that the handles arrived; the contents show that 10
    // and 11 were open on the matching files.
    EXPECT_EQ(readFile(temp.file("a")), "hello");
    EXPECT_EQ(readFile(temp.file("b")), "world");
}

TEST_F(ServiceTest, RequestsWithUnusableTokensAreRefused) {
    // The count belongs to the whole process, so it is compared with its value before the test and
    // not with zero.
    int baseline = linkwell::ServiceProcess::shared().automaticTerminationDisabledCount();
    // Bait for the sweep: a folder two hours old is removed once a request gets as far as
    // sweeping.
    std::string stale = temp.file("scratch-stale");
    ::mkdir(stale.c_str(), 0700);
    setModified(stale, std::chrono::hours(2));

    std::string a = FFmpegRequest::token(UUID::random());
    std::string unknown = FFmpegRequest::token(UUID::random());
    struct Case {
        std::vector<std::string> steps;
        std::vector<std::string> tokens;
        int handles;
    } cases[] = {
        {{"write-fd:" + a + ":x"}, {a, unknown}, 1},         // counts disagree
        {{"write-fd:" + unknown + ":x"}, {a}, 1},            // token without a handle
        {{"\x01trelix.scratch.keep.not-a-uuid\x01"}, {}, 0}, // malformed scratch token
    };
    for (auto& c : cases) {
        std::vector<linkwell::FileHandle> handles;
        for (int i = 0; i < c.handles; ++i)
            handles.push_back(openForWriting(temp.file("out")));
        auto job = start(c.steps, c.tokens, handles);
        ASSERT_TRUE(job->reply.wait());
        EXPECT_EQ(job->reply.serviceError(), ServiceError::inaccessibleFile);
        // Only the mismatched counts are required to fail before the sweep. The later cases may
        // sweep the folder, so it is not checked for them.
        if (&c == &cases[0]) { // refused before anything happens: not even a sweep
            EXPECT_TRUE(std::filesystem::exists(stale));
        }
    }
    EXPECT_EQ(service->runningJobCount(), 0u);
    EXPECT_EQ(linkwell::ServiceProcess::shared().automaticTerminationDisabledCount(), baseline);
}

// Three jobs share one scratch id. Whether the folder stays is decided anew by each job: its token
// must ask for it and the job must succeed.
TEST_F(ServiceTest, RetainedScratchFoldersSurviveOnlySuccess) {
    auto uuid = UUID::random();
    // The second argument asks for the folder to be kept after the job; the second pass names the
    // same folder with false.
    std::string keep = FFmpegRequest::scratchToken(uuid, true);
    std::string folder = scratchFolder(uuid.text());

    auto firstPass = start({"create-file", keep});
    ASSERT_TRUE(firstPass->reply.wait());
    EXPECT_EQ(firstPass->reply.resultText(), "Success");
    EXPECT_EQ(readFile(folder + "/pass"), "scratch");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The second pass finds the folder and its contents, then removes it.
    auto secondPass = start({"args", FFmpegRequest::scratchToken(uuid, false),
                             FFmpegRequest::scratchToken(uuid, false)});
    ASSERT_TRUE(secondPass->reply.wait());
    auto args = (*secondPass->reply.result().toJSON())["args"];
    EXPECT_EQ(args[3], folder + "/pass");
    EXPECT_EQ(args[4], folder + "/pass");
    // Checked without polling: the removal has to be finished by the time the reply arrives.
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Retained but failed: gone before the reply.
    auto failed = start({"create-file", keep, "exit:1"});
    ASSERT_TRUE(failed->reply.wait());
    EXPECT_EQ(failed->reply.serviceError(), ServiceError::failure);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ServiceTest, AFolderThatIsNotOursIsRefused) {
    auto uuid = UUID::random();
    // The link bears the name of the expected scratch folder and points to a real directory, so a
    // check that followed it would be satisfied. The service must refuse the link and also leave
    // it in place.
    ASSERT_EQ(::symlink(temp.path().c_str(), scratchFolder(uuid.text()).c_str()), 0);
    auto job = start({"create-file", FFmpegRequest::scratchToken(uuid, false)});
    ASSERT_TRUE(job->reply.wait());
    EXPECT_EQ(job->reply.serviceError(), ServiceError::inaccessibleFile);
    EXPECT_TRUE(std::filesystem::is_symlink(scratchFolder(uuid.text())));
}

// Each entry that must survive has one reason to: too young, not a folder, named by the new
// request, or held by a running job. The folder "scratch-old" has none and is the one that must
// go.
TEST_F(ServiceTest, TheSweepSparesYoungNamedAndHeldFolders) {
    auto held = UUID::random();
    auto named = UUID::random();
    auto holder =
        start({"create-file", FFmpegRequest::scratchToken(held, true), statusFrame, "sleep:20000"});
    // Once the status is heard, the holder has created its folder and file, and its sleep keeps
    // the job running during the sweep.
    ASSERT_TRUE(holder->status->waitForCount(1));

    std::string old = temp.file("scratch-old");
    std::string young = temp.file("scratch-young");
    std::string file = temp.file("scratch-file");
    std::string namedFolder = scratchFolder(named.text());
    for (const auto& dir : {old, young, namedFolder})
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    writeFile(file, "not a folder");
    setModified(old, std::chrono::hours(2));
    setModified(file, std::chrono::hours(2));
    setModified(namedFolder, std::chrono::hours(2));
    // Ten minutes must count as young and two hours as old, so the age limit has to lie between
    // them.
    setModified(young, std::chrono::minutes(10));
    // Done after the holder has written its file, because creating an entry in a folder renews the
    // folder's modification time and would undo the backdating.
    setModified(scratchFolder(held.text()), std::chrono::hours(2));

    // Starting a job is what sets off the sweep. The token asks to keep its folder, since
    // otherwise the job would remove it at its own end and hide whether the sweep had spared it.
    auto sweeping = start({"args", FFmpegRequest::scratchToken(named, true)});
    ASSERT_TRUE(sweeping->reply.wait());
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(namedFolder));
    EXPECT_TRUE(std::filesystem::exists(scratchFolder(held.text()) + "/pass"));
    service->cancel(holder->id);
    ASSERT_TRUE(holder->reply.wait());
    // The holder's token asked to keep the folder, but a cancelled job is no success, so the
    // folder is gone before the reply.
    EXPECT_FALSE(std::filesystem::exists(scratchFolder(held.text())));
}

// A launch that fails must still be answered, and it must leave no entry among the running jobs.
TEST_F(ServiceTest, ATaskThatCannotStartIsUnableToInvoke) {
    auto broken = std::make_shared<TrelixInvokeService>(
        "/nonexistent/Cinderjob", 0.2, linkwell::Listener::anonymous(), temp.path());
    Job job;
    job.status->resume();
    broken->invoke(job.id, job.status->endpoint(), FFmpegRequest("-version", {}), {}, {},
                   job.reply.reply());
    ASSERT_TRUE(job.reply.wait());
    EXPECT_EQ(job.reply.serviceError(), ServiceError::unableToInvoke);
    EXPECT_EQ(broken->runningJobCount(), 0u);
}

TEST_F(ServiceTest, PipesHeldOpenByADescendantDelayTheExitOnlyBriefly) {
    auto started = std::chrono::steady_clock::now();
    // The pipes stay open far longer than the bound, which leaves a busy
    // machine room beyond the drain limit.
    auto job = start({"hold-pipes:20000", "exit:0"});
    ASSERT_TRUE(job->reply.wait());
    EXPECT_EQ(job->reply.resultText(), "Success");
    // The bound lies well below the time the pipes are held, so a service that waited for the end
    // of the streams would miss it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // The same held pipes with a result frame: giving up on the streams early must not lose what
    // was already written.
    auto withResult = start({"hold-pipes:20000", R"(out:{"r":1})"});
    ASSERT_TRUE(withResult->reply.wait());
    EXPECT_EQ(*withResult->reply.result().toJSON(), json::parse(R"({"r":1})"));
}

TEST_F(ServiceTest, AFailedWaitIsAnUnexpectedExit) {
    // With SIGCHLD ignored the kernel reaps children itself, so waiting for
    // the task fails: that must never read as a successful exit.
    auto previous = ::signal(SIGCHLD, SIG_IGN);
    auto job = start({"exit:0"});
    // The outcome is stored and asserted only after the handler is restored. A failed ASSERT
    // leaves the test at once, and SIGCHLD would stay ignored for the tests that follow in this
    // process.
    bool answered = job->reply.wait();
    ::signal(SIGCHLD, previous);
    ASSERT_TRUE(answered);
    EXPECT_EQ(job->reply.serviceError(), ServiceError::unexpectedExit);
}

TEST(ScratchFoldersTest, TheTemporaryDirectoryIsPrivateAndStable) {
    TemporaryDirectory runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string first = ScratchFolders::defaultTemporaryDirectory();
    EXPECT_EQ(first, runtime.path() + "/orvane/TrelixService");
    EXPECT_EQ(ScratchFolders::defaultTemporaryDirectory(), first); // the same after a restart
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may enter is not used.
    TemporaryDirectory shared;
    ::mkdir((shared.path() + "/orvane").c_str(), 0755);
    ::chmod((shared.path() + "/orvane").c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", shared.path().c_str(), 1);
    std::string fallback = ScratchFolders::defaultTemporaryDirectory();
    // Searching backwards from position 0 can match only at the start, so npos means that the
    // fallback path does not begin with the shared folder.
    EXPECT_EQ(fallback.rfind(shared.path(), 0), std::string::npos);
    ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

namespace {

// Discards its messages, for a test that needs a status receiver but looks only at the completion.
class NoStatus : public TrelixStatusProtocol {
public:
    void progress(FFmpegProgress) override {}
    void status(FFmpegStatus) override {}
};

} // namespace

TEST(CinderjobProcessTest, CancelBeforeLaunchStartsNothing) {
    std::atomic<int> completions{0};
    std::optional<ServiceError> error;
    auto task = CinderjobProcess::create(std::make_shared<NoStatus>(), fakeTask(), 0.2,
                                         [&](const JobResult& result) {
                                             ++completions;
                                             error = result.error();
                                         });
    // Cancelling comes first on purpose: the process object has to remember it, so that the later
    // invoke launches nothing.
    task->cancel();
    task->invoke({"-script", "exit:0"}, {});
    // A process identifier of 0 means that no task was started. The completion is checked without
    // waiting, so it must have run by the time invoke returns, and once only for the two calls.
    EXPECT_EQ(task->processIdentifier(), 0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(error, ServiceError::cancelled);
}
