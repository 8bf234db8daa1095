#include "Resolver/SpawnedChild.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SpawnError(std::string("cannot create a pipe: ") + std::strerror(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Owns the encoded strings and the null-terminated pointer array over them.
class CStringList {
public:
    void add(const QString& text) { storage_.push_back(QFile::encodeName(text)); }
    char* const* pointers() {
        pointers_.clear();
        for (QByteArray& item : storage_)
            pointers_.push_back(item.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
};

int decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

} // namespace

void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

bool writeAll(int fd, const char* bytes, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

SpawnedChild SpawnedChild::spawn(const ChildCommand& command) {
    Pipe input;
    if (command.pipeInput)
        input = makePipe();
    Pipe output = makePipe();
    Pipe errorOutput = makePipe();

    SpawnSetup setup;
    if (command.pipeInput)
        posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errorOutput.write.get(), STDERR_FILENO);
    // Descriptors that other parts of the application opened without
    // close-on-exec must not leak into the engine.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // The application ignores SIGPIPE and its threads may block signals; the
    // child starts with neither.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    CStringList argv;
    argv.add(command.executable);
    for (const QString& argument : command.arguments)
        argv.add(argument);
    CStringList envp;
    for (const QString& variable : command.environment)
        envp.add(variable);

    const QByteArray path = QFile::encodeName(command.executable);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                    argv.pointers(), envp.pointers());
    if (error != 0)
        throw SpawnError("cannot run " + path.toStdString() + ": " + std::strerror(error));

    SpawnedChild child;
    child.pid = pid;
    child.input = std::move(input.write);
    child.output = std::move(output.read);
    child.errorOutput = std::move(errorOutput.read);
    child.pidfd = UniqueFd(openPidfd(pid));
    return child;
}

int SpawnedChild::wait() {
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == pid ? decodeStatus(status) : -1;
}

ChildOutcome runToEnd(const ChildCommand& command) {
    SpawnedChild child = SpawnedChild::spawn(command);
    ChildOutcome outcome;
    std::array<pollfd, 2> watched{
        {{child.output.get(), POLLIN, 0}, {child.errorOutput.get(), POLLIN, 0}}};
    std::array<char, 65536> chunk;
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            const ssize_t got = ::read(watched[i].fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                watched[i].fd = -1;
                continue;
            }
            if (i == 0)
                outcome.output.append(chunk.data(), got);
        }
    }
    outcome.status = child.wait();
    return outcome;
}

} // namespace orvane
