/*
 * Turns a service name into a lease: a registered endpoint is handed out as it is, while a program
 * is started on first need and then shared. An entry refers to its running instance only weakly,
 * so the callers' leases decide how long the instance is kept. One mutex guards the table and is
 * held through the whole of acquire(), so two threads asking at once without restart share one
 * process.
 */
#include "Linkwell/ServiceCatalog.h"

#include "Linkwell/PacketSocket.h"
#include "Linkwell/ProcessSpawn.h"

#include <atomic>
#include <cerrno>
#include <sys/wait.h>
#include <syslog.h>
#include <thread>

namespace linkwell {
namespace {

// The service's listening socket always arrives as this descriptor.
constexpr int serviceListenerDescriptor = 3;

class EndpointLease final : public ServiceCatalog::Lease {
public:
    explicit EndpointLease(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}
    Endpoint endpoint() const override { return endpoint_; }
    bool alive() const override { return true; }
    pid_t processIdentifier() const override { return 0; }

private:
    Endpoint endpoint_;
};

} // namespace

// One started service process, reachable while leased.
struct ServiceCatalog::Instance final : ServiceCatalog::Lease {
    Endpoint rendezvous;
    pid_t pid = 0;
    // Shared with the thread that waits for the process, since that thread may outlive this
    // instance.
    std::shared_ptr<std::atomic<bool>> exited = std::make_shared<std::atomic<bool>>(false);

    Endpoint endpoint() const override { return rendezvous; }
    bool alive() const override { return !exited->load(); }
    pid_t processIdentifier() const override { return pid; }
};

ServiceCatalog& ServiceCatalog::shared() {
    static ServiceCatalog catalog;
    return catalog;
}

void ServiceCatalog::registerExecutable(std::string name, std::string path,
                                        std::vector<std::string> arguments) {
    std::lock_guard lock(mutex_);
    // Registering a name again replaces the entry and forgets its running instance. Leases already
    // given out stay valid, and the next acquire() starts afresh.
    entries_[std::move(name)] = Entry{Executable{std::move(path), std::move(arguments)}, {}};
}

void ServiceCatalog::registerEndpoint(std::string name, Endpoint endpoint) {
    std::lock_guard lock(mutex_);
    entries_[std::move(name)] = Entry{std::move(endpoint), {}};
}

void ServiceCatalog::unregister(const std::string& name) {
    std::lock_guard lock(mutex_);
    entries_.erase(name);
}

bool ServiceCatalog::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return entries_.count(name) != 0;
}

std::shared_ptr<ServiceCatalog::Lease> ServiceCatalog::acquire(const std::string& name,
                                                               bool restart) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end())
        return nullptr;
    Entry& entry = it->second;
    if (auto* endpoint = std::get_if<Endpoint>(&entry.target))
        return std::make_shared<EndpointLease>(*endpoint);

    // lock() gives a strong reference, so the instance cannot vanish between the test and the
    // return. A restart does not stop the old process; it only replaces the instance in the entry.
    if (auto running = entry.running.lock(); running && running->alive() && !restart)
        return running;

    const auto& executable = std::get<Executable>(entry.target);
    auto instance = std::make_shared<Instance>();
    try {
        auto sockets = detail::makeSocketPair();
        SpawnPlan plan;
        plan.path = executable.path;
        plan.arguments.push_back(executable.path);
        plan.arguments.insert(plan.arguments.end(), executable.arguments.begin(),
                              executable.arguments.end());
        std::string number = std::to_string(serviceListenerDescriptor);
        plan.environment = environmentWith(listenerVariable, &number);
        // The descriptor is only lent: this process's copy of the listening end goes with sockets
        // when the try block ends. The number used here must be the one put in the environment, or
        // the service would look at the wrong descriptor.
        plan.descriptors[serviceListenerDescriptor] = sockets.first.get();
        instance->pid = spawnProcess(plan);
        instance->rendezvous = Endpoint::adopt(std::move(sockets.second));
    } catch (const std::exception& e) {
        ::syslog(LOG_ERR, "ServiceCatalog.acquire->%s cannot start: %s", name.c_str(), e.what());
        return nullptr;
    }
    // The service is our child: reap it, and note its end for the leases.
    std::thread([pid = instance->pid, exited = instance->exited] {
        int status;
        // A failure other than an interruption also leaves the loop and marks the service as
        // exited.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        exited->store(true);
    }).detach();
    // Set only after a successful start, so a failed restart leaves the entry's earlier instance
    // in place.
    entry.running = instance;
    return instance;
}

} // namespace linkwell
