/*
 * Keeps a service process running while clients can reach it, then ends it. run() sleeps on
 * changed_, which the listener's state handler and enableAutomaticTermination() both signal, and
 * mutex_ guards the count of disables that can delay the exit. ServiceActivity ties one disable
 * and its enable to a scope.
 */
#include "Linkwell/ServiceProcess.h"

#include "Linkwell/Listener.h"

#include <chrono>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace linkwell {

ServiceProcess& ServiceProcess::shared() {
    static ServiceProcess process;
    return process;
}

void ServiceProcess::disableAutomaticTermination(std::string_view) {
    std::lock_guard lock(mutex_);
    ++disabled_;
}

void ServiceProcess::enableAutomaticTermination(std::string_view reason) {
    {
        std::lock_guard lock(mutex_);
        if (disabled_ == 0) {
            ::syslog(LOG_ERR, "ServiceProcess.enableAutomaticTermination->unbalanced (%.*s)",
                     static_cast<int>(reason.size()), reason.data());
            return;
        }
        --disabled_;
    }
    changed_.notify_all();
}

int ServiceProcess::automaticTerminationDisabledCount() const {
    std::lock_guard lock(mutex_);
    return disabled_;
}

void ServiceProcess::run(Listener& listener, std::function<void()> clientsGone) {
    listener.setStateChangeHandler([this] {
        // Taking the lock orders the notification after the waiter's check.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    listener.resume();
    std::unique_lock lock(mutex_);
    auto clientsPresent = [&] {
        return listener.isReachable() || listener.openConnectionCount() > 0;
    };
    // The one-second limit has the listener checked again even if no notification comes.
    while (clientsPresent())
        changed_.wait_for(lock, std::chrono::seconds(1));
    // clientsGone may itself disable or enable termination, which takes this same non-recursive
    // mutex.
    lock.unlock();
    if (clientsGone)
        clientsGone();
    lock.lock();
    // The result is ignored: if work still holds the process after 30 seconds, it ends anyway.
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return disabled_ == 0; });
    lock.unlock();
    // _exit() does not flush stdio buffers, so buffered output would be lost without this.
    std::fflush(nullptr);
    ::closelog();
    // Threads may still be unwinding jobs; static destructors must not race them.
    ::_exit(0);
}

// Only a view is kept and the destructor reads it, so the reason's text must outlive the activity.
ServiceActivity::ServiceActivity(std::string_view reason) : reason_(reason) {
    ServiceProcess::shared().disableAutomaticTermination(reason_);
}

ServiceActivity::~ServiceActivity() {
    ServiceProcess::shared().enableAutomaticTermination(reason_);
}

} // namespace linkwell
