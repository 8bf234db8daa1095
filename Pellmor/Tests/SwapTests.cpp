/*
 * Tests how a staged bundle takes the place of an installed one once the application has quit,
 * both through the built-in shell script that SwapLauncher starts and through UpdateSwap. The test
 * bundles carry a small script as bin/orvane that logs or prints its version, so a test can tell
 * which copy lies at the installed path and which one was relaunched. A reaped child's pid stands
 * for an application that has quit, a sleeping child for one that still runs. The last tests kill
 * the swap at chosen steps and check that the installed path still starts. UpdateSwap::run() is
 * told what to relaunch by the PELLMOR_RELAUNCH variable, which the tests set and unset around it.
 */
#include "ChildProcess.h"
#include "Pellmor/StagedCopyLock.h"
#include "Pellmor/SwapLauncher.h"
#include "Platform/Testing/QtPrinters.h"
#include "UpdateSwap.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// Gives one number for both ways a child can end, as shells do: its exit code, or 128 plus the
// signal, so SIGKILL (9) gives 137. It is -1 if there was no such child to wait for. The call
// reaps the child, so it works once for each pid.
int waitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A bundle whose bin/orvane appends its version to a log when it runs.
void makeLoggingBundle(const QString& path, const QString& version, const QString& log) {
    makeBundle(path, version);
    // Written after makeBundle() so that this script is what bin/orvane holds. The log path stands
    // in single quotes and so must not hold one itself; the tests with odd folder names keep the
    // log outside those folders.
    writeFile(path + "/bin/orvane",
              QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n").arg(version, log).toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Waits for content and not just for the file, because the shell creates the log when it opens it
// for appending, a moment before echo writes the line. Needed since a relaunched bundle may still
// be running when the swap has already ended.
bool waitForFile(const QString& path,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A pid that no longer runs: a reaped child's.
pid_t deadPid() {
    // Reaping matters: a child that has merely exited stays a zombie, and its pid still answers a
    // null signal.
    fixtures::ChildProcess child({"/bin/true"});
    const pid_t pid = child.pid();
    child.wait();
    return pid;
}

} // namespace

// After "-c" and the script text, the shell takes the next argument as its own name and the rest
// as $1 onwards. So the pid is $1, the staged path $2 and the installed path $3. The last two are
// the defaults for relaunching and for the limit on waiting, which the other tests pass
// themselves.
TEST(SwapScript, CommandLine) {
    const QStringList arguments = SwapLauncher::builtInArguments(4242, "/a/staged", "/a/Orvane");
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_EQ(arguments[2], "pellmor-swap");
    EXPECT_EQ(arguments[3], "4242");
    EXPECT_EQ(arguments[4], "/a/staged");
    EXPECT_EQ(arguments[5], "/a/Orvane");
    EXPECT_EQ(arguments[6], "1");
    EXPECT_EQ(arguments[7], "6000");
    EXPECT_FALSE(SwapLauncher::script().contains("/a/")) << "paths stay positional";
}

TEST(SwapScript, ExchangesOnceTheAppHasGoneWhateverThePathsHoldAndRelaunches) {
    // Names that would break or run something if the script pasted paths into its own text: blanks
    // split words, quotes end strings, and the last one would create files by command
    // substitution.
    for (const char* folderName :
         {"plain", "with blanks", "it's \"quoted\"", "$(touch pwned)`touch pwned2`"}) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(folderName);
        const QString log = dir.filePath("log");
        const QString installed = folder + "/Orvane";
        const QString staged = folder + "/.pellmor-staged-X.app";
        makeLoggingBundle(installed, "1.0", log);
        makeLoggingBundle(staged, "2.0", log);
        // The pid is already gone, so the limit of 20 is not meant to be reached.
        const pid_t swap = SwapLauncher::startBuiltIn(
            SwapLauncher::builtInArguments(deadPid(), staged, installed, true, 20), "bin/orvane");
        EXPECT_EQ(waitFor(swap), 0) << folderName;
        EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"2.0\"")) << folderName;
        EXPECT_FALSE(QFileInfo::exists(staged));
        // Looks for every name that begins with Orvane, so an old copy left under a longer name
        // would be found too.
        EXPECT_EQ(entriesWithPrefix(folder, "Orvane"), QStringList{"Orvane"})
            << "the old copy is gone";
        // The swap's exit doesn't mean that the relaunched copy has written its line yet.
        ASSERT_TRUE(waitForFile(log)) << folderName;
        EXPECT_EQ(readFile(log), "2.0\n");
        // A substituted touch would leave its file in the working directory, so both likely ones
        // are looked at: the test's own and the bundle's folder.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));
        EXPECT_FALSE(QFileInfo::exists(folder + "/pwned"));
    }
}

TEST(SwapScript, AnAppStillRunningAtTheLimitKeepsItsBundle) {
    QTemporaryDir dir;
    const QString installed = dir.filePath("Orvane");
    const QString staged = dir.filePath(".pellmor-staged-X.app");
    const QString log = dir.filePath("log");
    makeLoggingBundle(installed, "1.0", log);
    makeLoggingBundle(staged, "2.0", log);
    fixtures::ChildProcess app({"/bin/sleep", "30"});
    const auto started = std::chrono::steady_clock::now();
    // The limit is 5 rounds of waiting while the application sleeps for 30 seconds, so the swap
    // has to give up.
    const pid_t swap = SwapLauncher::startBuiltIn(
        SwapLauncher::builtInArguments(app.pid(), staged, installed, true, 5), "bin/orvane");
    EXPECT_EQ(waitFor(swap), 1);
    // Proves that the swap used up its limit before it gave up: 450 ms for 5 rounds is 90 ms or
    // more for each.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
    EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"1.0\""));
    // Giving up also deletes the staged copy, so an abandoned update leaves nothing beside the
    // bundle.
    EXPECT_FALSE(QFileInfo::exists(staged));
    // That something doesn't happen can only be checked after a pause in which a wrong relaunch
    // could have written the log.
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(log)) << "no relaunch";
}

TEST(SwapScript, AFailedSecondMovePutsTheOldCopyBackAndOpensIt) {
    QTemporaryDir dir;
    const QString installed = dir.filePath("Orvane");
    const QString log = dir.filePath("log");
    makeLoggingBundle(installed, "1.0", log);
    // The staged path was never created. Moving the installed copy aside works, moving the staged
    // one in fails, and the script has to undo the first move.
    const pid_t swap = SwapLauncher::startBuiltIn(
        SwapLauncher::builtInArguments(deadPid(), dir.filePath(".pellmor-staged-gone.app"),
                                       installed, true, 5),
        "bin/orvane");
    // The script ends with 0 although nothing was exchanged, whereas UpdateSwap::run() returns 1
    // when nothing is staged.
    EXPECT_EQ(waitFor(swap), 0);
    EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"1.0\""));
    // The name the old copy was moved to must be gone as well, not just the installed path
    // restored.
    EXPECT_EQ(entriesWithPrefix(dir.path(), "Orvane"), QStringList{"Orvane"});
    ASSERT_TRUE(waitForFile(log));
    EXPECT_EQ(readFile(log), "1.0\n");
}

TEST(UpdateSwap, ParsesItsArguments) {
    using A = UpdateSwap::Arguments;
    // Options may come in any order, the last of a repeated one counts, and words that aren't
    // known are skipped, among them the program's name. Parsing fails if an option is missing, if
    // --pid has no value after it, or if the value is no number that fits a pid: 99999999999 is
    // beyond the 32-bit maximum of 2147483647.
    const struct {
        QStringList arguments;
        std::optional<A> parsed;
    } cases[] = {
        {{"tool", "--pid", "12", "--staged", "/s", "--installed", "/i"}, A{12, "/s", "/i"}},
        {{"--installed", "/i", "--staged", "/s", "--pid", "+7", "--extra"}, A{7, "/s", "/i"}},
        {{"--pid", "1", "--pid", "2", "--staged", "/s", "--installed", "/i"}, A{2, "/s", "/i"}},
        {{"--pid"}, std::nullopt},
        {{"--pid", "abc", "--staged", "/s", "--installed", "/i"}, std::nullopt},
        {{"--pid", "99999999999", "--staged", "/s", "--installed", "/i"}, std::nullopt},
        {{"--staged", "/s", "--installed", "/i", "--pid"}, std::nullopt},
        {{"--pid", "3", "--staged", "/s"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(A::parse(c.arguments), c.parsed) << c.arguments.join(' ').toStdString();
}

// The statuses are 0 for a finished exchange, 1 for an application that outlived the limit or an
// exchange that failed, and 2 for arguments that can't be parsed. The steps build on each other:
// each starts from the bundles the one before it left.
TEST(UpdateSwap, ExitStatuses) {
    QTemporaryDir dir;
    const QString installed = dir.filePath("Orvane");
    const QString staged = dir.filePath("staged");
    const QString log = dir.filePath("log");
    const auto arguments = [&](pid_t pid) {
        return QStringList{"tool",        "--pid",  QString::number(pid), "--staged", staged,
                           "--installed", installed};
    };
    ::setenv("PELLMOR_RELAUNCH", "bin/orvane", 1);

    EXPECT_EQ(UpdateSwap::run({"tool"}), 2);
    EXPECT_EQ(UpdateSwap::run({"--pid", "abc", "--staged", staged, "--installed", installed}), 2);

    makeLoggingBundle(installed, "1.0", log);
    makeLoggingBundle(staged, "2.0", log);
    {
        fixtures::ChildProcess app({"/bin/sleep", "30"});
        // The child sleeps far longer than the 300 ms allowed, so the run gives up, deletes the
        // staged copy and keeps version 1.0.
        EXPECT_EQ(UpdateSwap::run(arguments(app.pid()), std::chrono::milliseconds(300)), 1);
        EXPECT_FALSE(QFileInfo::exists(staged));
        EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"1.0\""));
    }

    // Staged anew, because the run that gave up has deleted the first one.
    makeLoggingBundle(staged, "2.0", log);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(UpdateSwap::run(arguments(deadPid())), 0);
    // Waiting out the exit time-out would take minutes; the bound leaves room
    // for the exchange and the relaunch on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << "a gone app is not waited for";
    EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"2.0\""));
    EXPECT_FALSE(QFileInfo::exists(staged)) << "the previous bundle is removed";
    ASSERT_TRUE(waitForFile(log));
    EXPECT_EQ(readFile(log), "2.0\n");

    // Nothing staged: the exchange fails, the installed copy opens again.
    QFile::remove(log);
    ::setenv("PELLMOR_RELAUNCH", "bin/orvane", 1);
    // The log was just removed, so the line read below can only come from this run's relaunch. It
    // says 2.0 because the exchange before this one succeeded.
    EXPECT_EQ(UpdateSwap::run(arguments(deadPid())), 1);
    ASSERT_TRUE(waitForFile(log));
    EXPECT_EQ(readFile(log), "2.0\n");
    ::unsetenv("PELLMOR_RELAUNCH");
}

namespace {

// Runs the swap in a child process, as the helper program does, and kills
// that process outright when it reaches step (with what ends it there done
// first). Returns the wait status code.
int swapKilledAt(const QStringList& arguments, std::optional<UpdateSwap::Step> step,
                 const std::function<void()>& atStep = {}) {
    // A fork and not a thread, since SIGKILL ends a whole process. It can't be caught, so no
    // destructor or clean-up runs, much as in a power cut or a forced quit.
    const pid_t child = ::fork();
    if (child == 0) {
        const int status =
            UpdateSwap::run(arguments, std::chrono::seconds(10), [&](UpdateSwap::Step reached) {
                // The callback runs inside the child. If the wanted step never comes, the child
                // exits with run()'s own status, and the caller's comparison with 128 + SIGKILL
                // fails.
                if (step && reached == *step) {
                    if (atStep)
                        atStep();
                    ::raise(SIGKILL);
                }
            });
        ::_exit(status);
    }
    return waitFor(child);
}

// Whether the bundle at path starts: its executable runs and says which
// version it is.
QString versionThatStarts(const QString& bundle) {
    // An empty result means that the bundle didn't start, which differs from every version a test
    // expects. Trimming drops the line end that echo adds.
    const auto ran = fixtures::runCommand({(bundle + "/bin/orvane").toStdString()});
    if (ran.exitCode != 0)
        return {};
    return QString::fromStdString(ran.output).trimmed();
}

// Unlike a logging bundle, this one prints its version, so versionThatStarts() can read it from
// the output.
void makeStartableBundle(const QString& path, const QString& version) {
    makeBundle(path, version);
    writeFile(path + "/bin/orvane", QStringLiteral("#!/bin/sh\necho %1\n").arg(version).toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TEST(UpdateSwap, AZombieOrAPidfdThatHasEndedIsNoRunningApp) {
    // An exited child nobody reaped still answers a null signal.
    fixtures::ChildProcess zombie({"/bin/true"});
    // Gives /bin/true time to exit. It isn't reaped until the end of the test, so it remains a
    // zombie throughout.
    QThread::msleep(200);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(UpdateSwap::waitForExit(zombie.pid(), std::chrono::seconds(5)));
    // The wait was allowed 5 seconds; returning within 2 shows that the zombie was recognised and
    // not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    // Given the application's pidfd, the helper waits on it, never on a
    // number that a new process may carry by then.
    fixtures::ChildProcess unrelated({"/bin/sleep", "30"});
    // Works only while the zombie is unreaped, as its pid still names it. Called through
    // syscall(), which needs no wrapper in the C library.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, zombie.pid(), 0));
    ASSERT_GE(ended, 0);
    // The pid and the pidfd disagree on purpose, here and in the call after the next line. A
    // running pid with an ended pidfd counts as gone, an ended pid with a running pidfd as still
    // there, so the pidfd decides both times.
    EXPECT_TRUE(UpdateSwap::waitForExit(unrelated.pid(), std::chrono::seconds(5), ended));
    const int running = static_cast<int>(::syscall(SYS_pidfd_open, unrelated.pid(), 0));
    EXPECT_FALSE(UpdateSwap::waitForExit(zombie.pid(), std::chrono::milliseconds(200), running));
    ::close(ended);
    ::close(running);
    zombie.wait();
}

TEST(UpdateSwap, AKillAtAnyStepLeavesABundleThatStartsAndTheNextStartTidiesUp) {
    // No step means that the process is killed from outside while it waits. Up to the exchange the
    // installed path must start 1.0, from then on 2.0. After the exchange the old copy lies at the
    // staged path, which is where the last case deletes part of it.
    const struct {
        const char* name;
        std::optional<UpdateSwap::Step> step;
        bool partlyRemoved;
        const char* version; // that starts at the installed path
    } cases[] = {
        {"while waiting", std::nullopt, false, "1.0"},
        {"before the exchange", UpdateSwap::Step::waited, false, "1.0"},
        {"right after the exchange", UpdateSwap::Step::exchanged, false, "2.0"},
        {"while removing the old copy", UpdateSwap::Step::exchanged, true, "2.0"},
    };
    ::unsetenv("PELLMOR_RELAUNCH");
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString installed = dir.filePath("Orvane");
        const QString staged = dir.filePath(".pellmor-staged-X.app");
        makeStartableBundle(installed, "1.0");
        makeStartableBundle(staged, "2.0");
        if (c.step) {
            const QStringList arguments{
                "--pid", QString::number(deadPid()), "--staged", staged, "--installed", installed};
            // The result 137 also proves that the step was reached, since a run that got past it
            // would exit with a status of its own.
            EXPECT_EQ(swapKilledAt(arguments, c.step,
                                   [&] {
                                       if (c.partlyRemoved)
                                           QDir(staged + "/Resources").removeRecursively();
                                   }),
                      128 + SIGKILL)
                << c.name;
        } else {
            // Killed from outside while it waits for an application that runs.
            fixtures::ChildProcess app({"/bin/sleep", "30"});
            const QStringList arguments{
                "--pid", QString::number(app.pid()), "--staged", staged, "--installed", installed};
            // Forked by hand, because here the test needs the pid while the swap is still running.
            const pid_t swap = ::fork();
            if (swap == 0)
                ::_exit(UpdateSwap::run(arguments, std::chrono::seconds(30)));
            // Lets the child get as far as waiting. The application sleeps for 30 seconds, so the
            // swap can't have moved on by then.
            QThread::msleep(300);
            ::kill(swap, SIGKILL);
            EXPECT_EQ(waitFor(swap), 128 + SIGKILL);
        }
        EXPECT_EQ(versionThatStarts(installed), c.version) << c.name;

        // The next start removes what the killed swap left beside it.
        StagedCopyLock::removeLeftovers(installed);
        // Whatever the kill left, be it the unused new copy, the whole old one or half of it, has
        // to go.
        EXPECT_EQ(entriesWithPrefix(dir.path(), ".pellmor-"), QStringList()) << c.name;
        // Asked again because tidying up must leave the installed bundle as it was.
        EXPECT_EQ(versionThatStarts(installed), c.version) << c.name;
    }
}
