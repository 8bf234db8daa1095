// The one spawner against real children: a probe program reports the
// descriptors, environment, signal state and parent-death signal it was
// started with.
#include "Posix/ProcessSpawn.h"
#include "Posix/ProcessWait.h"
#include "Posix/SpawnThread.h"
#include "Posix/Tests/SpawnProbePath.h"
#include "Posix/Tests/SpawnProbeReport.h"
#include "Posix/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::posix {
namespace {

using orvane::posix::testing::descriptorsOf;

using namespace std::chrono_literals;

using orvane::posix::testing::spawnProbe;

// Starts a probe program through the spawner and checks what the child really received. Most tests
// fill in a plan from probePlan, let run collect the child's standard output until end of file,
// and compare the text and exit code with a table of cases. Tests that kill a child or watch it
// live call the spawner and the wait functions themselves. Descriptor numbers and signal actions
// belong to the whole process, so helper objects claim or change them for a limited scope and put
// things back when they are destroyed.
SpawnPlan probePlan(const std::string& mode) {
    SpawnPlan plan;
    plan.path = spawnProbe;
    // The probe takes its mode from argument 1, so its own path has to fill argument 0.
    plan.arguments = {spawnProbe, mode};
    return plan;
}

struct ProbeRun {
    std::string output;
    // Stays outside the 0 to 255 of a real exit status, so a child without a wait status cannot
    // pass for one that ended normally.
    int exitCode = -1;
};

// Runs the plan with its standard output on a pipe (unless the plan maps 1
// itself) and collects what it prints.
ProbeRun run(SpawnPlan plan) {
    PipePair out = makePipe();
    // try_emplace keeps an entry the plan already has for 1; the collected output is then empty,
    // as the child does not write to this pipe.
    plan.descriptors.try_emplace(STDOUT_FILENO, out.write.get());
    const pid_t pid = spawnProcess(plan);
    // This copy of the write end must close before the loop: while it is open the pipe still has a
    // writer, and the read would wait forever instead of reporting end of file.
    out.write.reset();
    ProbeRun result;
    char buffer[4096];
    ssize_t got;
    // Zero is end of file, reached when the last writer has closed. An interrupted read is tried
    // again; another error ends the loop with what has arrived so far.
    while ((got = ::read(out.read.get(), buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    // The wait comes after the pipe is drained. A child printing more than the pipe holds blocks
    // in its write, and waiting for it first would leave both sides stuck.
    const auto status = waitForProcess(pid);
    result.exitCode = status ? exitCodeOf(*status) : -1;
    return result;
}

std::set<int> numbersOf(const std::map<int, std::string>& descriptors) {
    std::set<int> numbers;
    for (const auto& entry : descriptors)
        numbers.insert(entry.first);
    return numbers;
}

bool isOpen(int fd) {
    // F_GETFD only reads the flags and fails on a number that is not open, so the test has no side
    // effect.
    return ::fcntl(fd, F_GETFD) >= 0;
}

// A private folder under TMPDIR holding small text files.
class TextFilesFolder {
public:
    TextFilesFolder() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it
        // holds the real path afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/posix-test.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TextFilesFolder() {
        std::error_code ignored;
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const std::string& content, int mode = 0644) const {
        const std::string path = path_ + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the content
        // is complete before the mode changes or a caller opens the file.
        std::ofstream(path) << content;
        ::chmod(path.c_str(), static_cast<mode_t>(mode));
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Descriptors placed at chosen numbers in this process for one case, closed
// afterwards.
class PlacedDescriptors {
public:
    // Runs on an early return from a failed ASSERT too, so one failed case does not leave its
    // numbers occupied for the next.
    ~PlacedDescriptors() {
        for (int fd : placed_)
            ::close(fd);
    }
    // Opens path at number; close-on-exec unless inheritable.
    void place(const std::string& path, int number, bool inheritable = false) {
        // dup3 would silently close whatever already holds the number, so an occupied one has to
        // fail here first. ASSERT returns from this method only, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(isOpen(number)) << "descriptor " << number << " is in use";
        const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(file.valid()) << path;
        // The copy's close-on-exec flag comes from this argument alone and is not taken over from
        // file. file itself closes on return, leaving the chosen number as the one open
        // descriptor.
        ASSERT_EQ(::dup3(file.get(), number, inheritable ? 0 : O_CLOEXEC), number);
        placed_.push_back(number);
    }

private:
    std::vector<int> placed_;
};

TEST(ProcessSpawnTest, MappedDescriptorsReachTheirTargetsWhateverTheNumbers) {
    TextFilesFolder folder;
    const std::map<char, std::string> files{{'a', folder.write("a", "file a")},
                                            {'b', folder.write("b", "file b")},
                                            {'c', folder.write("c", "file c")}};
    // In the swapped case 143 holds file a and 144 holds file b. Copying 144 onto 143 directly
    // would overwrite file a, and the second copy would then put file b on 144 as well. The
    // spawner has to save its sources before it fills the targets.
    struct Case {
        const char* name;
        std::map<int, char> placed;          // number in this process → file
        std::map<int, int> mapping;          // child number → number in this process
        std::map<int, std::string> expected; // child number → content
    } cases[] = {
        {"distinct numbers",
         {{140, 'a'}, {141, 'b'}},
         {{10, 140}, {11, 141}},
         {{10, "file a"}, {11, "file b"}}},
        // 140 ← 141 while 141 itself is a target, and 142 onto itself: placed
        // in map order, 140 and 141 would both end up with file a.
        {"a source on another entry's target",
         {{141, 'b'}, {142, 'c'}, {150, 'a'}},
         {{140, 141}, {141, 150}, {142, 142}},
         {{140, "file b"}, {141, "file a"}, {142, "file c"}}},
        {"swapped",
         {{143, 'a'}, {144, 'b'}},
         {{143, 144}, {144, 143}},
         {{143, "file b"}, {144, "file a"}}},
        {"a cycle of three",
         {{145, 'a'}, {146, 'b'}, {147, 'c'}},
         {{145, 146}, {146, 147}, {147, 145}},
         {{145, "file b"}, {146, "file c"}, {147, "file a"}}},
        {"one source on two targets",
         {{148, 'a'}},
         {{20, 148}, {21, 148}},
         {{20, "file a"}, {21, "file a"}}},
        {"onto standard input", {{149, 'b'}}, {{0, 149}}, {{0, "file b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so these numbers are closed again before the next case
        // claims its own.
        PlacedDescriptors placed;
        for (const auto& [number, file] : c.placed)
            ASSERT_NO_FATAL_FAILURE(placed.place(files.at(file), number));
        SpawnPlan plan = probePlan("fds");
        plan.descriptors = c.mapping;
        const auto result = run(plan);
        ASSERT_EQ(result.exitCode, 0);
        const auto descriptors = descriptorsOf(result.output);
        // These three are open in the child even when a case does not map them; run supplies 1.
        std::set<int> wanted{0, 1, 2};
        for (const auto& [number, content] : c.expected) {
            // Asking count first turns a missing descriptor into a readable mismatch, where at
            // alone would throw.
            EXPECT_EQ(descriptors.count(number) ? descriptors.at(number) : "(closed)", content)
                << "descriptor " << number;
            wanted.insert(number);
        }
        // Comparing whole sets also catches extra numbers, such as a source or a temporary
        // duplicate left open in the child.
        EXPECT_EQ(numbersOf(descriptors), wanted);
        // The spawner's duplicates stay in the child: this process keeps only
        // what it had.
        for (const auto& [number, file] : c.placed)
            EXPECT_TRUE(isOpen(number));
    }
}

TEST(ProcessSpawnTest, OnlyTheStandardAndMappedDescriptorsAreInherited) {
    TextFilesFolder folder;
    const std::string mappedFile = folder.write("mapped", "mapped file");
    const std::string strayFile = folder.write("stray", "stray file");
    // Inheritable descriptors of this process, low and high, as a careless
    // library would leave them.
    const UniqueFd strayLow(::open(strayFile.c_str(), O_RDONLY));
    ASSERT_TRUE(strayLow.valid());
    PlacedDescriptors placed;
    // Both high numbers lie below 1024, where the probe stops looking; a stray above that would go
    // unnoticed.
    ASSERT_NO_FATAL_FAILURE(placed.place(strayFile, 700, true));
    ASSERT_NO_FATAL_FAILURE(placed.place(strayFile, 1000, true));
    // The source is inheritable as well, so the child must lose 160 and keep just the copy at 30.
    ASSERT_NO_FATAL_FAILURE(placed.place(mappedFile, 160, true));

    SpawnPlan plan = probePlan("fds");
    plan.descriptors[30] = 160;
    const auto result = run(plan);
    ASSERT_EQ(result.exitCode, 0);
    const auto descriptors = descriptorsOf(result.output);
    EXPECT_EQ(numbersOf(descriptors), (std::set<int>{0, 1, 2, 30}));
    // The plan maps no standard input, and the child must get an empty one rather than this
    // process's own.
    EXPECT_EQ(descriptors.at(0), "/dev/null");
    EXPECT_EQ(descriptors.at(30), "mapped file");
}

TEST(ProcessSpawnTest, TheEnvironmentIsExactlyThePlans) {
    // Something the child must not see.
    ASSERT_EQ(::setenv("ORVANE_POSIX_TEST_STRAY", "1", 1), 0);
    // With no entries the probe prints nothing, so the empty case would expose a spawner that
    // falls back to this process's environment.
    const std::vector<std::vector<std::string>> environments{
        {},
        {"PATH=/usr/bin:/bin", "EMPTY=", "WORDS=two words", "PYTHONDONTWRITEBYTECODE=1"},
    };
    for (const auto& environment : environments) {
        SpawnPlan plan = probePlan("env");
        plan.environment = environment;
        // The probe prints its entries in the order it holds them, so the comparison covers order
        // as well as content.
        std::string expected;
        for (const auto& entry : environment)
            expected += entry + "\n";
        const auto result = run(plan);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, expected);
    }
    ::unsetenv("ORVANE_POSIX_TEST_STRAY");
}

// Blocks SIGUSR1, ignores SIGUSR2 and handles SIGHUP on this thread for its
// lifetime, as an application or task does.
class ChangedSignals {
public:
    // Keeps the previous mask and actions for the destructor. The mask belongs to the calling
    // thread, the two actions to the whole process.
    ChangedSignals() {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &usr1, &mask_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGUSR2, &ignore, &usr2_);
        struct sigaction handle {};
        // The body is empty because only its being installed matters. An exec resets a handled
        // signal to its default by itself, but passes on ignored and blocked ones, so those two
        // need work from the spawner.
        handle.sa_handler = [](int) {
        };
        ::sigaction(SIGHUP, &handle, &hup_);
    }
    ~ChangedSignals() {
        ::sigaction(SIGHUP, &hup_, nullptr);
        ::sigaction(SIGUSR2, &usr2_, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }

private:
    sigset_t mask_;
    struct sigaction usr2_ {};
    struct sigaction hup_ {};
};

// The probe prints a line for each signal that is blocked, ignored or handled. An output of the
// death signal line alone therefore shows that none of the changes made here reached the child.
TEST(ProcessSpawnTest, SignalsStartAtTheirDefaultsWithOnlyTheDeathSignalAskedFor) {
    const ChangedSignals changed;
    const struct {
        int parentDeathSignal;
        const char* expected;
    } cases[] = {
        {0, "deathsignal 0\n"},
        {SIGKILL, "deathsignal 9\n"},
        {SIGTERM, "deathsignal 15\n"},
    };
    for (const auto& c : cases) {
        SpawnPlan plan = probePlan("signals");
        plan.parentDeathSignal = c.parentDeathSignal;
        const auto result = run(plan);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.expected);
    }
}

bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the pid can be signalled.
    if (::kill(pid, 0) != 0)
        return true;
    // A zombie waiting for its new parent to reap it has ended too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may contain blanks or parentheses itself, so the
    // state is looked for after the last one: "41 (a) b) Z 1" still gives ") Z ". No parenthesis
    // at all means the entry vanished between the kill and the read.
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// Tests the condition before the clock, so it runs at least once and a condition that already
// holds costs no wait. It is not called again after returning true, which matters for a condition
// that reaps a child.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(ProcessSpawnTest, AChildWithADeathSignalEndsWithTheProcessThatStartedIt) {
    PipePair out = makePipe();
    SpawnPlan plan = probePlan("spawn-sleeper");
    plan.descriptors[STDOUT_FILENO] = out.write.get();
    const pid_t parent = spawnProcess(plan);
    out.write.reset();
    std::string line;
    char c;
    // Stops at the newline and not at end of file, because the probe goes to sleep after printing
    // the pid and keeps its end of the pipe open.
    while (::read(out.read.get(), &c, 1) == 1 && c != '\n')
        line += c;
    ASSERT_FALSE(line.empty()) << "the probe reported no child";
    const pid_t grandchild = std::stoi(line);
    // The grandchild must be seen alive first, or its absence later would prove nothing about the
    // death signal.
    ASSERT_FALSE(processGone(grandchild));

    // SIGKILL cannot be caught, so the probe has no chance to end its own child; only the kernel's
    // death signal can.
    ASSERT_EQ(::kill(parent, SIGKILL), 0);
    ASSERT_TRUE(waitForProcess(parent));
    // The grandchild is not a child of this process, so waitpid cannot report its end and its
    // state is polled instead.
    EXPECT_TRUE(eventually([&] { return processGone(grandchild); }));
    if (!processGone(grandchild))
        ::kill(grandchild, SIGKILL);
}

// The kernel ties the death signal to the thread that forked, so a child
// started from a worker thread dies with that thread, and one started through
// the lasting spawn thread does not.
TEST(ProcessSpawnTest, TheDeathSignalFollowsTheSpawningThread) {
    const struct {
        const char* name;
        bool throughSpawnThread;
        bool survivesTheThread;
    } cases[] = {
        {"spawned by a worker thread", false, false},
        {"spawned through the spawn thread", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnPlan plan = probePlan("sleep");
        plan.parentDeathSignal = SIGKILL;
        pid_t pid = -1;
        // The join makes the thread's write to pid visible here and ensures that the spawning
        // thread has ended before the child is watched.
        std::thread([&] {
            pid = c.throughSpawnThread ? SpawnThread::shared().spawn(plan) : spawnProcess(plan);
        }).join();
        ASSERT_GT(pid, 0);
        int status = 0;
        // WNOHANG makes each call a quick look, and the successful one reaps the child. Survival
        // can only be watched for a while, hence 300 ms, whereas a child expected to die gets up
        // to 10 s and the loop stops as soon as it does.
        const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                      c.survivesTheThread ? 300ms : 10s);
        EXPECT_EQ(ended, !c.survivesTheThread);
        if (ended) {
            // The probe's sleep mode never exits by itself, so the status must name the signal the
            // plan asked for.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ::kill(pid, SIGKILL);
            // The survivor was not reaped by the polling, so it is collected here and leaves no
            // zombie behind.
            waitForProcess(pid);
        }
    }
}

TEST(ProcessSpawnTest, AProgramThatCannotRunFailsWithTheReason) {
    TextFilesFolder folder;
    // A missing path gives ENOENT. A file without execute permission and a folder both exist but
    // cannot be executed, which gives EACCES.
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {folder.path() + "/missing", ENOENT},
        {folder.write("plain", "not a program", 0644), EACCES},
        {folder.path(), EACCES},
    };
    for (const auto& c : cases) {
        SpawnPlan plan;
        plan.path = c.path;
        plan.arguments = {c.path};
        try {
            spawnProcess(plan);
            // Reached only when no exception was thrown, so a start that wrongly succeeds is
            // reported as well.
            ADD_FAILURE() << "started " << c.path;
        } catch (const SpawnFailure& failure) {
            EXPECT_EQ(failure.code, c.code) << c.path;
        }
    }
    SpawnPlan negative = probePlan("fds");
    negative.descriptors[10] = -1;
    // A negative source is a mistake in the plan itself, so it has its own exception type and not
    // a SpawnFailure with an error number.
    EXPECT_THROW(spawnProcess(negative), std::invalid_argument);
}

TEST(ProcessSpawnTest, AnEndedChildIsReadAsTheShellDoes) {
    EXPECT_EQ(run(probePlan("exit:0")).exitCode, 0);
    EXPECT_EQ(run(probePlan("exit:3")).exitCode, 3);

    const pid_t sleeper = spawnProcess(probePlan("sleep"));
    ASSERT_EQ(::kill(sleeper, SIGKILL), 0);
    const auto status = waitForProcess(sleeper);
    ASSERT_TRUE(status);
    // Death by signal 9 reads as 128 + 9 = 137, apart from the small statuses a program usually
    // exits with.
    EXPECT_EQ(exitCodeOf(*status), 128 + SIGKILL);
    // The first wait took the status, so a second finds no such child and must come back empty.
    EXPECT_FALSE(waitForProcess(sleeper)) << "reaped once only";
}

TEST(ProcessSpawnTest, InheritableDescriptorsAreThoseWithoutCloseOnExec) {
    TextFilesFolder folder;
    const std::string file = folder.write("f", "f");
    PlacedDescriptors placed;
    ASSERT_NO_FATAL_FAILURE(placed.place(file, 300, true));
    ASSERT_NO_FATAL_FAILURE(placed.place(file, 301, false));
    ASSERT_NO_FATAL_FAILURE(placed.place(file, 302, true));
    // The argument is the lowest number considered, which keeps descriptors this process holds
    // below 300 out of the result.
    EXPECT_EQ(inheritableDescriptors(300), (std::vector<int>{300, 302}));
    // From 301 on, 300 is out of range and 301 is close-on-exec, which leaves 302.
    EXPECT_EQ(inheritableDescriptors(301), (std::vector<int>{302}));
}

} // namespace
} // namespace orvane::posix
