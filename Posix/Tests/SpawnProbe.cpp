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
//   try OP:PATH…  (any number of arguments) tries each operation and prints
//                 "OP:PATH ok" or "OP:PATH" and the error's name; OP is read
//                 (open, read a byte), write (open an existing file for
//                 writing, write nothing), create (a new file), list (open a
//                 folder), exec (run the program with no arguments, wait)
//   limits        "nonewprivs N" and "core N" (the soft core-size limit)
#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// 0 when the operation succeeded, else its error number.
int attempt(const std::string& operation, const std::string& path) {
    if (operation == "read" || operation == "write" || operation == "create") {
        const int flags = operation == "read"    ? O_RDONLY
                          : operation == "write" ? O_WRONLY
                                                 : O_WRONLY | O_CREAT | O_EXCL;
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        char byte;
        const int error = operation == "read" && ::read(fd, &byte, 1) < 0 ? errno : 0;
        ::close(fd);
        return error;
    }
    if (operation == "list") {
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            return errno;
        ::closedir(folder);
        return 0;
    }
    if (operation == "exec") {
        orvane::posix::SpawnPlan plan;
        plan.path = path;
        plan.arguments = {path};
        try {
            int status = 0;
            ::waitpid(orvane::posix::spawnProcess(plan), &status, 0);
            return 0;
        } catch (const orvane::posix::SpawnFailure& failure) {
            return failure.code;
        }
    }
    return EINVAL;
}

std::string errorName(int error) {
    switch (error) {
    case 0:
        return "ok";
    case EACCES:
        return "EACCES";
    case EPERM:
        return "EPERM";
    case ENOENT:
        return "ENOENT";
    case EXDEV:
        return "EXDEV";
    default:
        return std::to_string(error);
    }
}

void tryOperations(int count, char** operations) {
    for (int i = 0; i < count; ++i) {
        const std::string item = operations[i];
        const auto colon = item.find(':');
        const int error = colon == std::string::npos
                              ? EINVAL
                              : attempt(item.substr(0, colon), item.substr(colon + 1));
        std::printf("%s %s\n", item.c_str(), errorName(error).c_str());
    }
}

void reportLimits() {
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    std::printf("nonewprivs %d\ncore %llu\n", ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0),
                static_cast<unsigned long long>(core.rlim_cur));
}

[[noreturn]] void sleepForever() {
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "try") == 0) {
        tryOperations(argc - 2, argv + 2);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "limits") {
        reportLimits();
    } else if (mode == "fds") {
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
