#include "ChildProcess.h"

#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"
#include "Posix/ProcessWait.h"
#include "Posix/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::fixtures {

namespace {

[[noreturn]] void failSystem(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildProcessOptions options) {
    if (argv.empty())
        throw std::invalid_argument("ChildProcess: empty argument vector");

    // Close-on-exec pipes: children that other threads start at the same time
    // must not inherit our ends, or the child would never see end of file.
    posix::PipePair out = posix::makePipe();
    posix::PipePair in;
    if (options.pipeStdin)
        in = posix::makePipe();

    // The child gets /dev/null or the pipe as stdin, the pipe as stdout, the
    // test's stderr and nothing else of the test process.
    posix::SpawnPlan plan;
    plan.path = argv[0];
    plan.arguments = argv;
    plan.environment = posix::currentEnvironment();
    if (options.pipeStdin)
        plan.descriptors[STDIN_FILENO] = in.read.get();
    plan.descriptors[STDOUT_FILENO] = out.write.get();
    pid_ = posix::spawnProcess(plan);
    stdoutFd_ = out.read.release();
    stdinFd_ = in.write.release();
}

ChildProcess::~ChildProcess() {
    closeStdin();
    if (pid_ > 0 && !exitCode_)
        stop();
    closeFd(stdoutFd_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (stdoutFd_ < 0)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd{stdoutFd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            failSystem("poll");
        if (ready == 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            closeFd(stdoutFd_);
            continue;
        }
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

std::string ChildProcess::readAll() {
    std::string all = std::move(pending_);
    pending_.clear();
    while (stdoutFd_ >= 0) {
        char buffer[65536];
        const ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            closeFd(stdoutFd_);
            break;
        }
        all.append(buffer, static_cast<size_t>(got));
    }
    return all;
}

void ChildProcess::closeStdin() {
    closeFd(stdinFd_);
}

std::optional<int> ChildProcess::reap(bool block) {
    if (exitCode_ || pid_ <= 0)
        return exitCode_;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_)
        exitCode_ = posix::exitCodeOf(status);
    else if (done < 0)
        exitCode_ = -1; // not our child any more; nothing left to wait for
    return exitCode_;
}

int ChildProcess::wait() {
    return reap(true).value_or(-1);
}

bool ChildProcess::hasExited() {
    return reap(false).has_value();
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (hasExited())
        return *exitCode_;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!hasExited() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!exitCode_)
        ::kill(pid_, SIGKILL);
    return wait();
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    CommandResult result;
    result.output = child.readAll();
    result.exitCode = child.wait();
    return result;
}

} // namespace orvane::fixtures
