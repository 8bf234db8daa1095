#include "Resolver/EngineProcess.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t chunkSize = 65536;
// Without a pidfd the reader looks for the end of the process this often.
constexpr int exitPollMilliseconds = 100;

bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

void makeNonBlocking(int fd) {
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

std::shared_ptr<EngineProcess> EngineProcess::launch(const ChildCommand& command,
                                                     Handlers handlers) {
    ChildCommand withInput = command;
    withInput.pipeInput = true;
    auto process = std::make_shared<EngineProcess>(Passkey{}, SpawnedChild::spawn(withInput),
                                                   std::move(handlers));
    // The thread owns a reference, so the object outlives every callback.
    std::thread([process] { process->readUntilExit(); }).detach();
    return process;
}

EngineProcess::EngineProcess(Passkey, SpawnedChild child, Handlers handlers)
    : pid_(child.pid), child_(std::move(child)), handlers_(std::move(handlers)) {}

bool EngineProcess::writeLine(const QByteArray& line) {
    QByteArray bytes = line;
    bytes.append('\n');
    const std::lock_guard guard(inputLock_);
    if (!child_.input)
        return false;
    return writeAll(child_.input.get(), bytes.constData(), bytes.size());
}

void EngineProcess::closeInput() {
    const std::lock_guard guard(inputLock_);
    child_.input.reset();
}

bool EngineProcess::hasExited() const {
    const std::lock_guard guard(stateLock_);
    return exited_;
}

void EngineProcess::terminate(std::chrono::milliseconds grace) {
    closeInput();
    std::unique_lock guard(stateLock_);
    if (exitedChanged_.wait_for(guard, grace, [this] { return exited_; }))
        return;
    // Still under the lock: the process is not reaped yet, so the pid cannot
    // have been reused by another process.
    ::kill(pid_, SIGKILL);
}

void EngineProcess::deliverOutput(const char* bytes, qsizetype size) {
    const QList<QByteArray> complete = lines_.append(QByteArray(bytes, size));
    if (handlers_.line)
        for (const QByteArray& line : complete)
            handlers_.line(*this, line);
}

void EngineProcess::readUntilExit() {
    const int pidfd = child_.pidfd.get();
    std::array<pollfd, 3> watched{{{child_.output.get(), POLLIN, 0},
                                   {child_.errorOutput.get(), POLLIN, 0},
                                   {pidfd, POLLIN, 0}}};
    std::array<char, chunkSize> chunk;

    // Reads what one pipe holds; false at end of file or on an error.
    auto readOnce = [&](std::size_t index) {
        const ssize_t got = ::read(watched[index].fd, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return errno == EINTR;
        if (got <= 0) {
            watched[index].fd = -1;
            return false;
        }
        if (index == 0)
            deliverOutput(chunk.data(), got);
        else if (handlers_.errorChunk)
            handlers_.errorChunk(*this, QByteArray(chunk.data(), got));
        return true;
    };

    bool ended = false;
    while (!ended) {
        // With both pipes closed and no pidfd, poll only sleeps between checks.
        const int timeout = pidfd >= 0 ? -1 : exitPollMilliseconds;
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < 2; ++i)
            if (watched[i].fd >= 0 && (watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                readOnce(i);
        ended = pidfd >= 0 ? (watched[2].revents & POLLIN) != 0 : hasEnded(pid_);
    }
    // The process has ended: what it wrote before is still in the pipes. A
    // descendant holding the pipes open must not delay the end, so read only
    // what is there now.
    for (std::size_t i = 0; i < 2; ++i) {
        makeNonBlocking(watched[i].fd);
        while (watched[i].fd >= 0 && readOnce(i)) {
        }
    }
    reap();
}

void EngineProcess::reap() {
    int status = -1;
    {
        const std::lock_guard guard(stateLock_);
        status = child_.wait();
        exited_ = true;
    }
    exitedChanged_.notify_all();
    if (handlers_.exited)
        handlers_.exited(*this, status);
}

} // namespace orvane
