#include "Posix/ProcessSpawn.h"

#include "Posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::posix {
namespace {

// Between fork and exec only async-signal-safe calls are made: everything is
// prepared before the fork.
[[noreturn]] void failChild(int errorPipe, int code) {
    ssize_t ignored = ::write(errorPipe, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

// close_range(2), or one close per number up to the descriptor limit on a
// kernel without it.
void closeRange(int first, int last, int limit) {
    if (first > last)
        return;
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) ==
        0)
        return;
    for (int fd = first; fd <= last && fd < limit; ++fd)
        ::close(fd);
}

int descriptorLimit() {
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    return openMax > 0 && openMax < 0x7fffffff ? static_cast<int>(openMax) : 65536;
}

} // namespace

SpawnFailure::SpawnFailure(int code)
    : std::runtime_error(std::string("cannot start the program: ") + std::strerror(code)),
      code(code) {}

pid_t spawnProcess(const SpawnPlan& plan) {
    for (const auto& [target, source] : plan.descriptors)
        if (target < 0 || source < 0)
            throw std::invalid_argument("descriptor numbers must not be negative");

    // Every source (and /dev/null for 0) as a pair the child moves into place.
    UniqueFd devNull;
    std::vector<std::pair<int, int>> moves; // target, source
    if (!plan.descriptors.count(0)) {
        devNull.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!devNull)
            throw SpawnFailure(errno);
        moves.emplace_back(0, devNull.get());
    }
    int highestTarget = 2;
    for (const auto& [target, source] : plan.descriptors) {
        moves.emplace_back(target, source);
        highestTarget = std::max(highestTarget, target);
    }
    // Sources first go above every target, so that placing one descriptor
    // can never overwrite a source another entry still needs.
    const int parking = highestTarget + 1;

    std::vector<char*> argv;
    for (const auto& a : plan.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : plan.environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<int> parked(moves.size(), -1);
    const pid_t parent = ::getpid();
    const int limit = descriptorLimit();

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw SpawnFailure(errno);
    UniqueFd errorRead(errorPipe[0]);
    UniqueFd errorWrite(errorPipe[1]);

    pid_t pid = ::fork();
    if (pid < 0)
        throw SpawnFailure(errno);
    if (pid == 0) {
        // First, while the ruleset's descriptor is certainly still open.
        if (plan.sandbox)
            (void)plan.sandbox->enter();
        int report = ::fcntl(errorWrite.get(), F_DUPFD_CLOEXEC, parking);
        if (report < 0)
            failChild(errorWrite.get(), errno);
        for (std::size_t i = 0; i < moves.size(); ++i) {
            parked[i] = ::fcntl(moves[i].second, F_DUPFD_CLOEXEC, parking);
            if (parked[i] < 0)
                failChild(report, errno);
        }
        for (std::size_t i = 0; i < moves.size(); ++i)
            if (::dup2(parked[i], moves[i].first) < 0) // the target loses close-on-exec
                failChild(report, errno);
        // Nothing but 0–2 and the mapped descriptors survives.
        for (int fd = 3; fd < parking; ++fd) {
            bool mapped = false;
            for (const auto& move : moves)
                mapped = mapped || move.first == fd;
            if (!mapped)
                ::close(fd);
        }
        closeRange(parking, report - 1, limit);
        closeRange(report + 1, 0x7fffffff, limit);

        // Dispositions go back to their defaults before the mask opens, so a
        // signal that was held back cannot reach one of this process's
        // handlers in the child.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &defaults, nullptr); // fails harmlessly for KILL, STOP and the like
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (plan.parentDeathSignal != 0) {
            if (::prctl(PR_SET_PDEATHSIG, plan.parentDeathSignal) != 0)
                failChild(report, errno);
            if (::getppid() != parent) // the parent went before the request took hold
                ::_exit(127);
        }
        ::execve(plan.path.c_str(), argv.data(), envp.data());
        failChild(report, errno);
    }

    errorWrite.reset();
    int code = 0;
    ssize_t got;
    do {
        got = ::read(errorRead.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof code)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw SpawnFailure(code);
    }
    return pid;
}

std::vector<int> inheritableDescriptors(int lowest) {
    std::vector<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int listing = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const char* name = entry->d_name;
            int fd = -1;
            const auto [end, error] = std::from_chars(name, name + std::strlen(name), fd);
            if (error == std::errc() && *end == '\0' && fd != listing && fd >= lowest)
                open.push_back(fd);
        }
        ::closedir(folder);
        std::sort(open.begin(), open.end());
    } else {
        // Without /proc every number up to the limit is asked.
        for (int fd = std::max(lowest, 0), limit = descriptorLimit(); fd < limit; ++fd)
            open.push_back(fd);
    }
    std::erase_if(open, [](int fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        return flags < 0 || (flags & FD_CLOEXEC) != 0;
    });
    return open;
}

} // namespace orvane::posix
