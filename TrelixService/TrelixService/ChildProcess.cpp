/*
 * Gathers the settings of one child under mutex_, then run() turns them into a spawn plan, has the
 * shared spawn thread start it and leaves a detached thread waiting for its end. That thread goes
 * through reap(), which collects the exit status, clears running_ and hands the outcome to the
 * termination handler. reap() and sendSignal() exclude each other through the mutex, and running_
 * is true just from a successful spawn to the reaping, so a signal goes out only while the process
 * id still belongs to the child.
 */
#include "TrelixService/ChildProcess.h"

#include "Linkwell/ProcessSpawn.h"
#include "Posix/SpawnThread.h"
#include "TrelixService/ServiceLog.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace trelix {
namespace {

// Children are forked from the one lasting thread, so that their parent-death
// signal fires when the service ends, not when a worker thread does.
using orvane::posix::SpawnThread;

constexpr const char* activityReason = "Cinderjob task running.";

} // namespace

ChildProcess::SpawnError::SpawnError(int code)
    : std::runtime_error(std::strerror(code)), code(code) {}

std::shared_ptr<ChildProcess> ChildProcess::create(std::string executablePath) {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<ChildProcess>(new ChildProcess(std::move(executablePath)));
}

ChildProcess::ChildProcess(std::string executablePath)
    : executablePath_(std::move(executablePath)) {}

void ChildProcess::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(mutex_);
    arguments_ = std::move(arguments);
}

void ChildProcess::setStandardOutput(linkwell::UniqueFd writeEnd) {
    std::lock_guard lock(mutex_);
    standardOutput_ = std::move(writeEnd);
}

void ChildProcess::setStandardError(linkwell::UniqueFd writeEnd) {
    std::lock_guard lock(mutex_);
    standardError_ = std::move(writeEnd);
}

void ChildProcess::setMappedDescriptors(std::map<int, int> descriptors) {
    std::lock_guard lock(mutex_);
    mappedDescriptors_ = std::move(descriptors);
}

void ChildProcess::setSandboxRules(orvane::posix::SandboxRules rules) {
    std::lock_guard lock(mutex_);
    sandboxRules_ = std::move(rules);
}

void ChildProcess::setTerminationHandler(std::function<void(Termination)> handler) {
    std::lock_guard lock(mutex_);
    terminationHandler_ = std::move(handler);
}

void ChildProcess::run() {
    // The lock is held to the end, so the reaper of a child that exits at once waits in reap()
    // until pid_ and running_ are set.
    std::lock_guard lock(mutex_);
    linkwell::SpawnPlan plan;
    plan.path = executablePath_;
    plan.arguments.push_back(executablePath_);
    plan.arguments.insert(plan.arguments.end(), arguments_.begin(), arguments_.end());
    plan.environment = linkwell::currentEnvironment();
    plan.parentDeathSignal = SIGKILL;
    if (standardOutput_)
        plan.descriptors[1] = standardOutput_.get();
    if (standardError_)
        plan.descriptors[2] = standardError_.get();
    for (const auto& [target, source] : mappedDescriptors_) {
        // Numbers 0 to 2 belong to the standard streams. A map of 3 to 17 gives the child this
        // process's descriptor 17 as its 3; a target of 2 is refused with EBADF before anything is
        // spawned.
        if (target <= 2 || source < 0) {
            serviceLog("ChildProcess.run->posix_spawn failed (%d)", EBADF);
            throw SpawnError(EBADF);
        }
        plan.descriptors[target] = source;
    }
    // Declared out here because plan.sandbox points into it until spawn() has returned.
    std::optional<orvane::posix::Sandbox> sandbox;
    if (sandboxRules_) {
        auto rules = *sandboxRules_;
        for (const auto& [target, source] : mappedDescriptors_)
            rules.descriptors.push_back(source);
        sandbox = orvane::posix::Sandbox::prepare(rules);
        plan.sandbox = &*sandbox;
    }

    pid_t pid;
    try {
        pid = SpawnThread::shared().spawn(plan);
    } catch (const linkwell::SpawnFailure& failure) {
        serviceLog("ChildProcess.run->posix_spawn failed (%d)", failure.code);
        throw SpawnError(failure.code);
    }
    pid_ = pid;
    running_ = true;
    sandboxABI_ = sandbox ? sandbox->abi() : 0;
    activity_.emplace(activityReason);
    standardOutput_.reset();
    standardError_.reset();
    std::weak_ptr<ChildProcess> weakSelf = weak_from_this();
    std::thread([weakSelf, pid] {
        siginfo_t info{};
        bool waited = false;
        for (;;) {
            // Wait without reaping: the process id stays ours until the lock
            // below is held, so a signal can never reach a reused id.
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) {
                waited = true;
                break;
            }
            if (errno != EINTR)
                break;
        }
        auto self = weakSelf.lock();
        // The object is gone and nobody takes the result, but the child must still be reaped or it
        // would stay a zombie.
        if (!self) {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        // If waiting failed, -1 makes reap() skip waitpid() and report waitFailed.
        self->reap(waited ? pid : -1);
    }).detach();
}

void ChildProcess::reap(pid_t pid) {
    Termination termination;
    std::function<void(Termination)> handler;
    {
        std::lock_guard lock(mutex_);
        int status = 0;
        pid_t reaped = -1;
        if (pid > 0) {
            do {
                reaped = ::waitpid(pid, &status, 0);
            } while (reaped < 0 && errno == EINTR);
        }
        // A child that called exit(3) gives exited with status 3; one killed by SIGKILL gives
        // signalled with status 9.
        if (reaped != pid_ || pid <= 0) {
            termination.kind = Termination::Kind::waitFailed;
        } else if (WIFSIGNALED(status)) {
            termination.kind = Termination::Kind::signalled;
            termination.status = WTERMSIG(status);
        } else {
            termination.kind = Termination::Kind::exited;
            termination.status = WEXITSTATUS(status);
        }
        running_ = false;
        activity_.reset();
        handler = std::move(terminationHandler_);
        terminationHandler_ = nullptr;
    }
    // Called without the lock: CinderjobProcess::teardown() takes the supervisor's mutex and then
    // this one, while its handler takes the supervisor's mutex, so holding this one here could
    // deadlock.
    if (handler)
        handler(termination);
}

bool ChildProcess::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

pid_t ChildProcess::processIdentifier() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

int ChildProcess::sandboxABI() const {
    std::lock_guard lock(mutex_);
    return sandboxABI_;
}

bool ChildProcess::sendSignal(int sig) {
    std::lock_guard lock(mutex_);
    // A child that has exited but is not yet reaped still counts as running; the signal then has
    // no effect, though true is returned.
    if (!running_ || pid_ <= 0)
        return false;
    return ::kill(pid_, sig) == 0;
}

} // namespace trelix
