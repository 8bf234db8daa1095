#include "Cinderjob/DriverProcess.h"

#include "Support/UniqueFd.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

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

// Only async-signal-safe calls: the task has relay threads running.
[[noreturn]] void runChild(const char* executable, char* const* arguments, int keepDescriptor,
                           pid_t parent, const sigset_t& originalMask, int errorReport) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (const int signal : forwardedSignals) {
        sigaction(signal, &defaultAction, nullptr);
    }
    sigprocmask(SIG_SETMASK, &originalMask, nullptr);
    // The driver must not outlive the task, even when the task is killed.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(127);
    }
    if (keepDescriptor >= 0) {
        fcntl(keepDescriptor, F_SETFD, 0);
    }
    execv(executable, arguments);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(errorReport, &error, sizeof error);
    _exit(127);
}

} // namespace

DriverProcess::DriverProcess(const std::string& executable, const trelix::CStringArray& arguments,
                             int keepDescriptor) {
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    trelix::PipePair errorReport = trelix::makePipe();

    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    forward.sa_flags = SA_RESTART;
    sigemptyset(&forward.sa_mask);

    // Signals that arrive while the child is being created wait until its
    // pid is known, then go to it.
    const sigset_t blocked = forwardedSet();
    sigset_t originalMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &originalMask);
    for (const int signal : forwardedSignals) {
        sigaction(signal, &forward, nullptr);
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        runChild(executable.c_str(), arguments.vector(), keepDescriptor, parent, originalMask,
                 errorReport.write.get());
    }
    const int forkError = errno;
    if (pid > 0) {
        pid_ = pid;
        forwardTarget = pid;
    }
    pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
    if (pid < 0) {
        throw std::system_error(forkError, std::generic_category(), "fork");
    }

    errorReport.write.reset();
    int execError = 0;
    ssize_t count;
    do {
        count = ::read(errorReport.read.get(), &execError, sizeof execError);
    } while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(sizeof execError)) {
        wait();
        throw std::system_error(execError, std::generic_category(), "exec " + executable);
    }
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
