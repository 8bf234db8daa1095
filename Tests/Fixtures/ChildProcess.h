// A child program started from a test: argument vector in, pipes to its stdin
// and stdout, stderr shared with the test so its complaints show in the log;
// no other descriptor of the test reaches it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::fixtures {

struct ChildProcessOptions {
    // Keep a pipe to the child's stdin; closing it is how the child learns
    // that the test is done (or died). Otherwise stdin is /dev/null.
    bool pipeStdin = false;
};

class ChildProcess {
public:
    // Starts argv[0] (a full path; no shell, no PATH search). Throws
    // std::runtime_error when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, ChildProcessOptions options = {});
    // Stops a child that is still running (SIGTERM, then SIGKILL) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // One line of the child's stdout without its line feed; none at end of
    // output or when the time-out passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything the child writes to stdout until it closes it.
    std::string readAll();
    void closeStdin();

    // Waits for the child to end; the exit code, or 128 + signal number.
    int wait();
    // SIGTERM, up to grace for it to end, then SIGKILL; the wait() result.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    // Whether the child has ended (reaping it when it has).
    bool hasExited();

private:
    std::optional<int> reap(bool block);

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    std::string pending_;
    std::optional<int> exitCode_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program to its end and returns its exit code and stdout.
CommandResult runCommand(const std::vector<std::string>& argv);

} // namespace orvane::fixtures
