#include "TrelixService/ChildProcess.h"

#include "Linkwell/ProcessSpawn.h"
#include "TrelixService/ServiceLog.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace trelix {
namespace {

// Children are forked from this one thread, which lives as long as the
// process: a child's parent-death signal fires when the thread that forked
// it ends, and that must be the process's end, not a worker's.
class SpawnThread {
public:
    static SpawnThread& shared() {
        static SpawnThread* thread = new SpawnThread(); // never destroyed
        return *thread;
    }

    pid_t spawn(const linkwell::SpawnPlan& plan) {
        std::packaged_task<pid_t()> task([&plan] { return linkwell::spawnProcess(plan); });
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_one();
        return result.get();
    }

private:
    SpawnThread() {
        std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "trelix.spawn");
            std::unique_lock lock(mutex_);
            for (;;) {
                changed_.wait(lock, [this] { return !tasks_.empty(); });
                auto task = std::move(tasks_.front());
                tasks_.pop_front();
                lock.unlock();
                task();
                lock.lock();
            }
        }).detach();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
};

constexpr const char* activityReason = "Cinderjob task running.";

} // namespace

ChildProcess::SpawnError::SpawnError(int code)
    : std::runtime_error(std::strerror(code)), code(code) {}

std::shared_ptr<ChildProcess> ChildProcess::create(std::string executablePath) {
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

void ChildProcess::setTerminationHandler(std::function<void(Termination)> handler) {
    std::lock_guard lock(mutex_);
    terminationHandler_ = std::move(handler);
}

void ChildProcess::run() {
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
        if (target <= 2 || source < 0) {
            serviceLog("ChildProcess.run->posix_spawn failed (%d)", EBADF);
            throw SpawnError(EBADF);
        }
        plan.descriptors[target] = source;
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
        if (!self) {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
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

bool ChildProcess::sendSignal(int sig) {
    std::lock_guard lock(mutex_);
    if (!running_ || pid_ <= 0)
        return false;
    return ::kill(pid_, sig) == 0;
}

} // namespace trelix
