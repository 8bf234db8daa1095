// Shared helpers of the service tests: a status listener that records what
// it hears, a reply catcher that counts answers, and small file utilities.
#pragma once

#include "Linkwell/XPCListenerDelegate.h"
#include "TrelixServiceFramework/ServiceError.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trelix::testing {

using namespace std::chrono_literals;

inline std::string fakeTask() {
    return FAKE_CINDERJOB;
}
inline std::string serviceExecutable() {
    return TRELIX_SERVICE_EXECUTABLE;
}

// Waits (polling) until condition holds or the time-out passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A fresh private folder under TMPDIR, removed at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/trelix-test.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records the progress and status messages of one job, in arrival order.
class StatusRecorder : public linkwell::XPCAnonymousListenerDelegate, public TrelixStatusProtocol {
public:
    StatusRecorder() : XPCAnonymousListenerDelegate(TrelixInterfaces::status()) {}

    struct Event {
        std::optional<FFmpegProgress> progress;
        std::optional<FFmpegStatus> status;
    };

    void progress(FFmpegProgress progress) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(progress), std::nullopt});
        changed_.notify_all();
    }
    void status(FFmpegStatus status) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::nullopt, std::move(status)});
        changed_.notify_all();
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Catches the answers of one job: every call is counted.
class ReplyCatcher {
public:
    TrelixInvokeProtocol::Reply reply() {
        return [this](linkwell::Object result, std::optional<linkwell::RemoteError> error) {
            std::lock_guard lock(mutex_);
            ++calls_;
            result_ = std::move(result);
            error_ = std::move(error);
            changed_.notify_all();
        };
    }
    // For a proxy: the connection's error, counted like a reply.
    linkwell::ErrorHandler errorHandler() {
        return [this](const linkwell::RemoteError& error) {
            std::lock_guard lock(mutex_);
            ++calls_;
            connectionError_ = error;
            changed_.notify_all();
        };
    }

    bool wait(std::chrono::milliseconds timeout = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_ > 0; });
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    linkwell::Object result() const {
        std::lock_guard lock(mutex_);
        return result_;
    }
    std::optional<linkwell::RemoteError> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    std::optional<linkwell::RemoteError> connectionError() const {
        std::lock_guard lock(mutex_);
        return connectionError_;
    }
    // The service error of the answer, if it was one.
    std::optional<ServiceError> serviceError() const {
        auto e = error();
        return e ? ServiceError::fromError(*e) : std::nullopt;
    }
    std::string resultText() const {
        auto r = result();
        return r.asString() ? *r.asString() : std::string();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    linkwell::Object result_;
    std::optional<linkwell::RemoteError> error_;
    std::optional<linkwell::RemoteError> connectionError_;
};

inline linkwell::FileHandle openForWriting(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return linkwell::FileHandle::adopt(linkwell::UniqueFd(fd));
}

// For a log that several tasks add to.
inline linkwell::FileHandle openForAppending(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return linkwell::FileHandle::adopt(linkwell::UniqueFd(fd));
}

// A token and the step of the fake task that logs each SIGTERM it receives
// to the file handed for that token (a sandboxed task may write nothing it
// was not handed); mode is "exit" or "ignore".
inline std::pair<std::string, std::string> termLogStep(const std::string& mode) {
    std::string token = FFmpegRequest::token(UUID::random());
    return {token, "on-term:/dev/fd/" + token + ":" + mode};
}

inline linkwell::FileHandle openForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return linkwell::FileHandle::adopt(linkwell::UniqueFd(fd));
}

} // namespace trelix::testing
