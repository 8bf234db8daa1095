// The life of a service process. A service is private to the client that
// started it (see ServiceCatalog); it serves until no client can reach it
// any more and nothing holds it, then exits. Work that must finish first
// disables automatic termination for as long as it runs.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

namespace linkwell {

class Listener;

class ServiceProcess {
public:
    static ServiceProcess& shared();

    // Each disable is balanced by one enable with the same reason.
    void disableAutomaticTermination(std::string_view reason);
    void enableAutomaticTermination(std::string_view reason);
    int automaticTerminationDisabledCount() const;

    // Serves listener until its clients are gone (it is unreachable and has
    // no open connection), runs clientsGone once, waits until automatic
    // termination is enabled again (30 seconds at most), then ends the
    // process with status 0.
    [[noreturn]] void run(Listener& listener, std::function<void()> clientsGone);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int disabled_ = 0;
};

// Disables automatic termination while it exists.
class ServiceActivity {
public:
    explicit ServiceActivity(std::string_view reason);
    ~ServiceActivity();
    ServiceActivity(const ServiceActivity&) = delete;
    ServiceActivity& operator=(const ServiceActivity&) = delete;

private:
    std::string_view reason_;
};

} // namespace linkwell
