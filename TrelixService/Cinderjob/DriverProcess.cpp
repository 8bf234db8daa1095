#include "Cinderjob/DriverProcess.h"

#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"

#include <array>
#include <cerrno>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>

namespace cinderjob {
namespace {

constexpr std::array forwardedSignals{SIGTERM, SIGINT, SIGQUIT};

// The child that termination signals go to. A signal handler can reach
// nothing but a global; 0 while there is no live, unreaped child.
volatile sig_atomic_t forwardTarget = 0;

void forwardSignal(int signal) {
    const int savedErrno = errno;
    const pid_t target = forwardTarget;
    if (target > 0) {
        kill(target, signal);
    }
    errno = savedErrno;
}

sigset_t forwardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : forwardedSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Descriptors from this number up are the handles the service passed for the
// driver; whatever of them is still inheritable goes on to it.
constexpr int firstHandedDescriptor = 10;

orvane::posix::SpawnPlan driverPlan(const std::string& executable,
                                    const trelix::CStringArray& arguments, int keepDescriptor) {
    orvane::posix::SpawnPlan plan;
    plan.path = executable;
    for (char* const* argument = arguments.vector(); *argument; ++argument)
        plan.arguments.emplace_back(*argument);
    plan.environment = orvane::posix::currentEnvironment();
    for (const int fd : orvane::posix::inheritableDescriptors(firstHandedDescriptor))
        plan.descriptors[fd] = fd;
    if (keepDescriptor >= 0)
        plan.descriptors[keepDescriptor] = keepDescriptor;
    // The driver must not outlive the task, even when the task is killed. The
    // task spawns from its main thread, which lasts as long as the task.
    plan.parentDeathSignal = SIGKILL;
    return plan;
}

} // namespace

DriverProcess::DriverProcess(const std::string& executable, const trelix::CStringArray& arguments,
                             int keepDescriptor) {
    const orvane::posix::SpawnPlan plan = driverPlan(executable, arguments, keepDescriptor);

    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    forward.sa_flags = SA_RESTART;
    sigemptyset(&forward.sa_mask);

    // Signals that arrive while the child is being created wait until its
    // pid is known, then go to it. The relay threads block every signal, so
    // they all come to this thread.
    const sigset_t blocked = forwardedSet();
    sigset_t originalMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &originalMask);
    for (const int signal : forwardedSignals) {
        sigaction(signal, &forward, nullptr);
    }
    try {
        pid_ = orvane::posix::spawnProcess(plan);
    } catch (const orvane::posix::SpawnFailure& failure) {
        pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
        throw std::system_error(failure.code, std::generic_category(), "exec " + executable);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
        throw;
    }
    forwardTarget = pid_;
    pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
}

DriverProcess::~DriverProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        wait();
    }
}

DriverProcess::Termination DriverProcess::wait() {
    Termination termination;
    if (pid_ <= 0 || reaped_) {
        return termination;
    }
    // Wait without reaping first, so the pid cannot be reused by another
    // process while a signal handler may still send to it.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    const sigset_t blocked = forwardedSet();
    sigset_t originalMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &originalMask);
    forwardTarget = 0;
    pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);

    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) {
        termination.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        termination.status = WEXITSTATUS(status);
    }
    return termination;
}

} // namespace cinderjob
