// Starts one child process and reports its end: the only place where the
// service creates processes. The child gets /dev/null as its input, the two
// given pipes as its output and error, the mapped descriptors at their
// numbers, and nothing else; it is killed if the service dies. Given
// sandbox rules, it runs confined to them and to the mapped descriptors.
#pragma once

#include "Linkwell/ServiceProcess.h"
#include "Linkwell/UniqueFd.h"
#include "Posix/Sandbox.h"
#include "Support/MutexSynchronized.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trelix {

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
public:
    struct Termination {
        enum class Kind { exited, signalled, waitFailed };
        Kind kind = Kind::exited;
        int status = 0; // the exit status (0–255) or the signal number

        bool wasSignalled() const { return kind == Kind::signalled; }
    };

    // The spawn failed; code is its error number.
    struct SpawnError : std::runtime_error {
        explicit SpawnError(int code);
        int code;
    };

    // Owned by a std::shared_ptr: the reaper holds the object weakly.
    static std::shared_ptr<ChildProcess> create(std::string executablePath);

    // Set before run().
    void setArguments(std::vector<std::string> arguments);
    // The writing ends the child gets as descriptors 1 and 2; closed here
    // once the child runs, so readers see end of file when the child's go.
    void setStandardOutput(linkwell::UniqueFd writeEnd);
    void setStandardError(linkwell::UniqueFd writeEnd);
    // Child descriptor (3 or above) → descriptor of this process, which the
    // caller keeps open until run() returns.
    void setMappedDescriptors(std::map<int, int> descriptors);
    // The domain the child starts in; the mapped descriptors are added to it
    // (each reachable again as /dev/fd/N). Without rules the child shares
    // this process's domain.
    void setSandboxRules(orvane::posix::SandboxRules rules);
    // Called once, on the reaper's thread, when the child has ended; may be
    // replaced or removed (nullptr) at any time. The reaper takes it out
    // under the object's lock, so a removed handler is never called later.
    void setTerminationHandler(std::function<void(Termination)> handler);

    // Spawns the child; throws SpawnError. Called once.
    void run();

    bool isRunning() const;
    pid_t processIdentifier() const;
    // The Landlock ABI of the domain the child was started in; 0 for none
    // (no rules given, or a kernel without Landlock).
    int sandboxABI() const;
    // Sends sig while the child has not been reaped (so never to a reused
    // process id); false when it was not sent.
    bool sendSignal(int sig);

    const std::string& executablePath() const { return executablePath_; }

private:
    explicit ChildProcess(std::string executablePath);
    void reap(pid_t pid);

    const std::string executablePath_;
    std::vector<std::string> arguments_;
    linkwell::UniqueFd standardOutput_;
    linkwell::UniqueFd standardError_;
    std::map<int, int> mappedDescriptors_;
    std::optional<orvane::posix::SandboxRules> sandboxRules_;
    int sandboxABI_ = 0;
    std::function<void(Termination)> terminationHandler_;
    mutable MutexSynchronized mutex_;
    pid_t pid_ = 0;
    bool running_ = false;
    // A running child keeps the service process alive.
    std::optional<linkwell::ServiceActivity> activity_;
};

} // namespace trelix
