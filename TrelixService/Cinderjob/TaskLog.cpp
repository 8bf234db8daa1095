#include "Cinderjob/TaskLog.h"

#include <mutex>
#include <string>
#include <syslog.h>

namespace cinderjob::TaskLog {
namespace {

struct SinkSlot {
    std::mutex mutex;
    Sink sink;
};

// Never destroyed: parsers log from the exit hook, after static objects
// created later than the hook have been torn down.
SinkSlot& slot() {
    static auto& instance = *new SinkSlot;
    return instance;
}

void write(int priority, std::string_view message) {
    auto& current = slot();
    std::lock_guard lock(current.mutex);
    if (current.sink) {
        current.sink(priority, message);
        return;
    }
    static const bool opened = (openlog("Cinderjob", LOG_PID, LOG_USER), true);
    (void)opened;
    const std::string text(message);
    syslog(priority, "%s", text.c_str());
}

} // namespace

void error(std::string_view message) {
    write(LOG_ERR, message);
}

void debug(std::string_view message) {
    write(LOG_DEBUG, message);
}

void setSink(Sink sink) {
    auto& current = slot();
    std::lock_guard lock(current.mutex);
    current.sink = std::move(sink);
}

} // namespace cinderjob::TaskLog
