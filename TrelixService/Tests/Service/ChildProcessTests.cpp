// Spawning the task: which descriptors the child gets, how its end is
// reported, what a failed start does, and the sandbox it starts in.
#include "Posix/Sandbox.h"
#include "ServiceTestSupport.h"
#include "Support/FrameReader.h"
#include "TrelixService/ChildProcess.h"
#include "TrelixService/SandboxPolicy.h"

#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

using trelix::ChildProcess;
using namespace trelix::testing;

namespace {

// What one run of the fake leaves behind. The termination stays empty when no end was reported in
// time, so tests assert it before they read its kind or status.
struct FakeRun {
    std::optional<ChildProcess::Termination> termination;
    std::string output;
    int sandboxABI = 0;
};

// Runs the fake task with steps, collecting its standard output.
FakeRun runFake(std::vector<std::string> steps, std::map<int, int> mapped = {},
                std::optional<orvane::posix::SandboxRules> sandbox = std::nullopt) {
    auto child = ChildProcess::create(fakeTask());
    // The fake starts reading steps at argv[2]. The word put in front here fills argv[1]; without
    // it the first step would be skipped.
    steps.insert(steps.begin(), "-script");
    child->setArguments(steps);
    auto out = linkwell::makePipe();
    // The write end is moved, not kept, because the read loop below sees end of file only when no
    // process holds it open any more.
    child->setStandardOutput(std::move(out.write));
    child->setMappedDescriptors(std::move(mapped));
    if (sandbox)
        child->setSandboxRules(std::move(*sandbox));
    std::promise<ChildProcess::Termination> ended;
    child->setTerminationHandler([&](ChildProcess::Termination t) { ended.set_value(t); });
    child->run();
    FakeRun run;
    char buffer[4096];
    ssize_t n;
    // Output is drained before the wait for the end: a child blocked on a full pipe would never
    // exit. The ten seconds therefore start counting only after end of file.
    while ((n = ::read(out.read.get(), buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
    auto future = ended.get_future();
    if (future.wait_for(10s) == std::future_status::ready)
        run.termination = future.get();
    run.sandboxABI = child->sandboxABI();
    return run;
}

// Gives JSON null unless the output holds exactly one complete frame. Indexing that null yields
// null again, so a caller's comparisons fail instead of throwing.
nlohmann::json onlyFrame(const std::string& output) {
    trelix::FrameReader reader;
    reader.append(output);
    auto frames = reader.drain();
    if (frames.size() != 1)
        return nullptr;
    return nlohmann::json::parse(frames[0]);
}

// The caller owns the returned descriptor and closes it. Close-on-exec means the child can get it
// only through the mapping.
int openWith(const std::string& path, const std::string& text) {
    writeFile(path, text);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

TEST(ChildProcessTest, TheChildGetsExactlyItsDescriptors) {
    TemporaryDirectory folder;
    int a = openWith(folder.file("a"), "file a");
    int b = openWith(folder.file("b"), "file b");
    // A descriptor of this process left without close-on-exec must not leak.
    int leaked = ::open(folder.file("a").c_str(), O_RDONLY);
    // The map goes from the number in the child to the descriptor here: the child sees a as 10 and
    // b as 11.
    FakeRun run = runFake({"fds"}, {{10, a}, {11, b}});
    ::close(a);
    ::close(b);
    ::close(leaked);
    ASSERT_TRUE(run.termination);
    auto fds = onlyFrame(run.output)["fds"];
    std::vector<std::string> numbers;
    for (const auto& [number, what] : fds.items())
        numbers.push_back(number);
    // The JSON object sorts its keys as text, which puts "10" and "11" before "2". One inherited
    // descriptor too many would add a number and fail this.
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "10", "11", "2"}));
    // No standard input was set for this child.
    EXPECT_EQ(fds["0"], "/dev/null");
    EXPECT_EQ(fds["10"], "file a");
    EXPECT_EQ(fds["11"], "file b");
}

TEST(ChildProcessTest, TerminationsAreDecoded) {
    struct Case {
        std::vector<std::string> steps;
        ChildProcess::Termination::Kind kind;
        // An exit code or a signal number, depending on kind.
        int status;
    } cases[] = {
        {{"exit:0"}, ChildProcess::Termination::Kind::exited, 0},
        {{"exit:3"}, ChildProcess::Termination::Kind::exited, 3},
        {{"exit:255"}, ChildProcess::Termination::Kind::exited, 255},
        {{"raise:9"}, ChildProcess::Termination::Kind::signalled, SIGKILL},
        {{"raise:15"}, ChildProcess::Termination::Kind::signalled, SIGTERM},
    };
    for (const auto& c : cases) {
        FakeRun run = runFake(c.steps);
        ASSERT_TRUE(run.termination) << c.steps[0];
        EXPECT_EQ(run.termination->kind, c.kind) << c.steps[0];
        EXPECT_EQ(run.termination->status, c.status) << c.steps[0];
    }
}

TEST(ChildProcessTest, AMissingExecutableFailsToSpawn) {
    auto child = ChildProcess::create("/nonexistent/Cinderjob");
    try {
        child->run();
        FAIL() << "spawned a missing program";
    } catch (const ChildProcess::SpawnError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->processIdentifier(), 0);
}

TEST(ChildProcessTest, ARemovedHandlerIsNotCalledAndTheChildIsReaped) {
    std::atomic<int> calls{0};
    auto child = ChildProcess::create(fakeTask());
    // The pause leaves time to see the child running and to take the handler away before it ends.
    child->setArguments({"-script", "sleep:100"});
    child->setTerminationHandler([&](ChildProcess::Termination) { ++calls; });
    child->run();
    pid_t pid = child->processIdentifier();
    EXPECT_TRUE(child->isRunning());
    child->setTerminationHandler(nullptr);
    EXPECT_TRUE(eventually([&] { return !child->isRunning(); }));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(child->sendSignal(SIGTERM)); // never to a reaped process id
    // Signal 0 only asks whether the process exists. A zombie still counts as existing, so a
    // failure here shows that the child was really reaped.
    EXPECT_NE(::kill(pid, 0), 0);

    // Dropped before its child ends: the child is reaped all the same.
    auto orphan = ChildProcess::create(fakeTask());
    orphan->setArguments({"-script", "sleep:100"});
    orphan->setTerminationHandler([&](ChildProcess::Termination) { ++calls; });
    orphan->run();
    pid_t orphanPid = orphan->processIdentifier();
    orphan.reset();
    EXPECT_TRUE(eventually([&] { return ::kill(orphanPid, 0) != 0; }));
    EXPECT_EQ(calls, 0);
}

TEST(ChildProcessTest, ATaskWritesOnlyInItsScratchFoldersAndTheFilesItWasHanded) {
    if (orvane::posix::landlockABI() == 0)
        GTEST_SKIP() << "This kernel has no Landlock (before Linux 5.13, or left out at boot): "
                        "tasks run unconfined here.";
    TemporaryDirectory scratch, outside;
    const char* home = std::getenv("HOME");
    // The process id keeps test processes running side by side from sharing a file name.
    const std::string homeFile =
        std::string(home && *home ? home : "/tmp") + "/task-sandbox-" + std::to_string(::getpid());
    struct Case {
        const char* what;
        std::string path;
        int status; // the fake's exit: 121 when it cannot create the file
    } cases[] = {
        {"its scratch folder", scratch.file("made"), 0},
        {"the handed file, by its descriptor", "/dev/fd/10", 0},
        {"beside the handed file", outside.file("made"), 121},
        {"the home folder", homeFile, 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reopened for each case without truncation, so what the second case writes survives the
        // later ones.
        int handed = ::open(outside.file("handed").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        FakeRun run = runFake({"create-file", c.path}, {{10, handed}},
                              trelix::taskSandboxRules(fakeTask(), {scratch.path()}));
        ::close(handed);
        ASSERT_TRUE(run.termination);
        EXPECT_EQ(run.termination->status, c.status);
        // The two permitted cases would also pass with no sandbox at all, so each run must show it
        // had one.
        EXPECT_EQ(run.sandboxABI, orvane::posix::landlockABI()) << "the domain the task started in";
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
    }
    // Only the second case writes here: opening /dev/fd/10 reaches this file although its folder
    // is not in the rules.
    EXPECT_EQ(readFile(outside.file("handed")), "scratch");
}
