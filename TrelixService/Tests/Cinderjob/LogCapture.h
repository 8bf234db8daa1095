// Collects what the task would send to the system log, for the duration of
// one test.
#pragma once

#include "Cinderjob/TaskLog.h"

#include <mutex>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

namespace cinderjob::testing {

// The sink installed by the constructor holds a pointer to this object, so the destructor has to
// replace it before the members go away.
class LogCapture {
public:
    LogCapture() {
        TaskLog::setSink([this](int priority, std::string_view message) {
            std::lock_guard lock(mutex_);
            entries_.emplace_back(priority, std::string(message));
        });
    }
    ~LogCapture() { TaskLog::setSink({}); }

    // Hands out a copy made under the lock, so a test can walk it while other threads still log.
    std::vector<std::pair<int, std::string>> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> errors() const { return withPriority(LOG_ERR); }
    std::vector<std::string> debugs() const { return withPriority(LOG_DEBUG); }

private:
    // Matches the priority exactly and keeps the logged order: a LOG_WARNING entry shows up in
    // neither errors() nor debugs(), only in entries().
    std::vector<std::string> withPriority(int priority) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> messages;
        for (const auto& [level, message] : entries_) {
            if (level == priority) {
                messages.push_back(message);
            }
        }
        return messages;
    }

    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> entries_;
};

} // namespace cinderjob::testing
