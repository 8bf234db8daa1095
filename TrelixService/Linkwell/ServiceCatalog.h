// The named services this process can reach with Connection::toService. A
// service is either a program, started on demand as a private child of this
// process (it receives the listening end of a socket pair, so no other
// process can reach it), or an endpoint that already listens.
#pragma once

#include "Linkwell/Endpoint.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace linkwell {

class ServiceCatalog {
public:
    // The environment variable through which a started service learns the
    // number of its listening socket.
    static constexpr const char* listenerVariable = "LINKWELL_SERVICE_SOCKET";

    static ServiceCatalog& shared();

    // path is started with arguments after argument 0 (the path itself).
    void registerExecutable(std::string name, std::string path,
                            std::vector<std::string> arguments = {});
    void registerEndpoint(std::string name, Endpoint endpoint);
    void unregister(const std::string& name);
    bool contains(const std::string& name) const;

    // Keeps one running service reachable while held; when the last lease of
    // a started service goes, the service's listener sees its end and the
    // service exits once idle.
    class Lease {
    public:
        virtual ~Lease() = default;
        virtual Endpoint endpoint() const = 0;
        // False once a started service has exited.
        virtual bool alive() const = 0;
        // The process id of a started service; 0 for an endpoint entry.
        virtual pid_t processIdentifier() const = 0;
    };
    // A lease on the service named, started when none runs (or when
    // restart is true, after the one it leased before failed). Null when the
    // name is unknown or the program cannot be started.
    std::shared_ptr<Lease> acquire(const std::string& name, bool restart = false);

private:
    struct Executable {
        std::string path;
        std::vector<std::string> arguments;
    };
    struct Instance;
    struct Entry {
        std::variant<Executable, Endpoint> target;
        std::weak_ptr<Instance> running;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace linkwell
