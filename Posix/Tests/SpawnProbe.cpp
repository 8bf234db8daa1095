// A child for the spawner's tests: it reports on standard output what it was
// started with. One argument chooses what:
//
//   fds           one line "N WHAT" per open descriptor below 1024; WHAT is
//                 the content of a regular file, else where the descriptor leads
//   env           its environment, one entry a line
//   signals       "blocked N" / "ignored N" / "handled N" for every signal not
//                 at its default, then "deathsignal N" (0 for none)
//   sleep         waits until a signal ends it
//   exit:N        exits with status N
//   spawn-sleeper starts "sleep" as its own child with the parent-death signal
//                 SIGKILL, prints that child's pid, then sleeps
#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string describe(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string content;
        char buffer[256];
        off_t offset = 0;
        ssize_t got;
        while ((got = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
            offset += got;
        }
        return content;
    }
    char link[512];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "?";
}

void reportDescriptors() {
    std::string report;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0)
            report += std::to_string(fd) + " " + describe(fd) + "\n";
    std::fputs(report.c_str(), stdout);
}

void reportSignals() {
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&blocked, sig) == 1)
            std::printf("blocked %d\n", sig);
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0)
            continue;
        if (action.sa_handler == SIG_IGN)
            std::printf("ignored %d\n", sig);
        else if (action.sa_handler != SIG_DFL)
            std::printf("handled %d\n", sig);
    }
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    std::printf("deathsignal %d\n", deathSignal);
}

[[noreturn]] void sleepForever() {
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "fds") {
        reportDescriptors();
    } else if (mode == "env") {
        for (char** entry = environ; *entry; ++entry)
            std::printf("%s\n", *entry);
    } else if (mode == "signals") {
        reportSignals();
    } else if (mode == "sleep") {
        sleepForever();
    } else if (mode.rfind("exit:", 0) == 0) {
        return std::atoi(mode.c_str() + 5);
    } else if (mode == "spawn-sleeper") {
        orvane::posix::SpawnPlan plan;
        plan.path = argv[0];
        plan.arguments = {argv[0], "sleep"};
        plan.environment = orvane::posix::currentEnvironment();
        plan.parentDeathSignal = SIGKILL;
        std::printf("%d\n", static_cast<int>(orvane::posix::spawnProcess(plan)));
        std::fflush(stdout);
        sleepForever();
    } else {
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
