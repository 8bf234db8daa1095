/*
 * Starts a child process with its output streams on pipes and collects what it prints. spawn makes
 * the pipes, maps the child's ends onto its standard descriptors and keeps the parent's ends in
 * the SpawnedChild; runToEnd drains both outputs until they close and only then waits for the exit
 * status. With ignoreBrokenPipeSignal called first, a writeAll to a pipe whose reader is gone
 * returns false instead of the signal ending the process.
 */
#include "Resolver/SpawnedChild.h"

#include "Posix/ProcessSpawn.h"
#include "Posix/ProcessWait.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

posix::PipePair makeChildPipe() {
    try {
        return posix::makePipe();
    } catch (const std::system_error& error) {
        throw SpawnError(std::string("cannot create a pipe: ") +
                         std::strerror(error.code().value()));
    }
}

std::vector<std::string> encodedList(const QStringList& texts) {
    std::vector<std::string> encoded;
    encoded.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        encoded.push_back(QFile::encodeName(text).toStdString());
    return encoded;
}

// Gives -1 when the headers or the running kernel lack the call, so the descriptor is optional and
// pid remains the sure handle.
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
        // write may take fewer bytes than asked: if 60 of 100 go through, the next round starts at
        // byte 60 with 40 left.
        bytes += written;
        size -= written;
    }
    return true;
}

SpawnedChild SpawnedChild::spawn(const ChildCommand& command) {
    posix::PipePair input;
    if (command.pipeInput)
        input = makeChildPipe();
    posix::PipePair output = makeChildPipe();
    posix::PipePair errorOutput = makeChildPipe();

    // The spawner gives the child only its standard descriptors and the
    // mapped ones, so descriptors that other parts of the application opened
    // without close-on-exec never leak into the engine; signal handling and
    // mask start at their defaults (the application ignores SIGPIPE).
    posix::SpawnPlan plan;
    plan.path = QFile::encodeName(command.executable).toStdString();
    plan.arguments = encodedList(QStringList{command.executable} + command.arguments);
    plan.environment = encodedList(command.environment);
    if (command.pipeInput)
        plan.descriptors[STDIN_FILENO] = input.read.get();
    else if (::fcntl(STDIN_FILENO, F_GETFD) >= 0)
        plan.descriptors[STDIN_FILENO] = STDIN_FILENO;
    plan.descriptors[STDOUT_FILENO] = output.write.get();
    plan.descriptors[STDERR_FILENO] = errorOutput.write.get();

    pid_t pid = -1;
    try {
        pid = posix::spawnProcess(plan);
    } catch (const posix::SpawnFailure& failure) {
        throw SpawnError("cannot run " + plan.path + ": " + std::strerror(failure.code));
    }

    SpawnedChild child;
    child.pid = pid;
    // Only the parent's ends move out. The child's ends stay in the local pairs and close on
    // return; an output.write left open here would keep read from ever reporting end of file.
    child.input = std::move(input.write);
    child.output = std::move(output.read);
    child.errorOutput = std::move(errorOutput.read);
    child.pidfd = UniqueFd(openPidfd(pid));
    return child;
}

int SpawnedChild::wait() {
    const auto status = posix::waitForProcess(pid);
    return status ? posix::exitCodeOf(*status) : -1;
}

// Both streams are polled together because a child blocks once either pipe is full. Error output
// is read and dropped for the same reason.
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
            // Tests for any event, not just POLLIN: a closed pipe can report POLLHUP alone, and
            // the read below then returns 0.
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            const ssize_t got = ::read(watched[i].fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // poll skips negative descriptors, so -1 marks this stream as finished; the loop
                // ends when both are.
                watched[i].fd = -1;
                continue;
            }
            if (i == 0)
                outcome.output.append(chunk.data(), got);
        }
    }
    // Waiting before the drain could hang, with the child stuck writing to a full pipe.
    outcome.status = child.wait();
    return outcome;
}

} // namespace orvane
