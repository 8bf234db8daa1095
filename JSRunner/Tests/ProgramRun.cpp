/*
 * Spawns a program with its output streams on two pipes and its input on /dev/null, then gathers
 * what it wrote and how it ended. The order in runProgram matters: create the pipes, spawn, close
 * this process's write ends, drain both streams to their end, then reap the child. Failure to
 * create a pipe, spawn, poll or wait is thrown as std::runtime_error, and the pipes close
 * themselves on the way out.
 */
#include "ProgramRun.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jsrunner::testing {

namespace {

struct Pipe {
    std::array<int, 2> ends{-1, -1};
    Pipe() {
        // Close-on-exec keeps the original descriptors out of the child. If it inherited a read
        // end, its own output pipe would still have a reader and stdoutReaderGone would have no
        // effect.
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
        }
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int which) {
        if (ends[which] >= 0) {
            ::close(ends[which]);
            // -1 marks the end as closed, so the destructor does not close a number that may have
            // been reused since.
            ends[which] = -1;
        }
    }
};

// Reads both streams together, so a child filling one pipe never blocks.
void drain(Pipe& out, Pipe& err, ProgramRun& run) {
    std::array<pollfd, 2> fds{pollfd{out.ends[0], POLLIN, 0}, pollfd{err.ends[0], POLLIN, 0}};
    std::array<std::string*, 2> sinks{&run.out, &run.err};
    int open = 0;
    for (const pollfd& fd : fds) {
        // A read end closed beforehand is -1 and is not waited for; poll skips negative
        // descriptors.
        open += fd.fd >= 0 ? 1 : 0;
    }
    char chunk[8192];
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            // Any event leads to a read, including a hang-up without data, where the result 0
            // marks the end of the stream.
            const ssize_t count = ::read(fds[i].fd, chunk, sizeof chunk);
            if (count > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Spawn attributes that reset SIGPIPE to its default action in the child.
class DefaultSigpipe {
public:
    DefaultSigpipe() {
        posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &signals);
        // The signal set takes effect only with this flag. Without it, a child would inherit an
        // ignored SIGPIPE from this process.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultSigpipe() { posix_spawnattr_destroy(&attributes_); }
    DefaultSigpipe(const DefaultSigpipe&) = delete;
    DefaultSigpipe& operator=(const DefaultSigpipe&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      ProgramRunOptions options) {
    Pipe out;
    Pipe err;
    if (options.stdoutReaderGone) {
        out.closeEnd(0);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicates made by dup2 do not carry close-on-exec, so they survive as the child's
    // streams.
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const DefaultSigpipe attributes;
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns the error number rather than setting errno.
        throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(spawned));
    }
    // While this process holds a write end, drain would never see the end of that stream.
    out.closeEnd(1);
    err.closeEnd(1);

    ProgramRun run;
    // Draining comes before waitpid, as a child blocked on a full pipe would never exit.
    drain(out, err, run);
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
    }
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    run.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    return run;
}

} // namespace jsrunner::testing
