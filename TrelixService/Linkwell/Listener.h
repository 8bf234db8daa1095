// Accepts connections. An anonymous listener has an endpoint that can be
// sent to another process, which can then connect back; the service listener
// is the one a service process was started with by its client.
//
// Each incoming connection goes to the delegate, which configures it (its
// exported interface and object) and accepts it, or refuses it. Only
// connections from processes of this user are offered.
#pragma once

#include "Linkwell/Connection.h"
#include "Linkwell/Endpoint.h"
#include "Linkwell/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace linkwell {

namespace detail {
class ListenerCore;
}

class ListenerDelegate {
public:
    virtual ~ListenerDelegate() = default;
    // Runs on the listener's thread. Return false to refuse the connection.
    virtual bool shouldAcceptNewConnection(const std::shared_ptr<Connection>& connection) = 0;
};

class Listener {
public:
    static std::shared_ptr<Listener> anonymous();
    // The listener this process was started with as a service (see
    // ServiceCatalog), created on the first call; null when the process was
    // not started that way.
    static std::shared_ptr<Listener> service();

    ~Listener(); // invalidates
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Held weakly: the creator keeps the delegate alive.
    void setDelegate(std::weak_ptr<ListenerDelegate> delegate);
    // The anonymous listener's endpoint; empty for the service listener.
    Endpoint endpoint() const;

    void resume();
    void suspend();
    // Stops accepting for good; the endpoint then leads nowhere. Accepted
    // connections live on.
    void invalidate();

    // False once no client can reach the listener any more: invalidated, or
    // every endpoint of it has been closed.
    bool isReachable() const;
    std::size_t openConnectionCount() const;
    // Called (on any thread) whenever reachability or the connection count
    // changes.
    void setStateChangeHandler(std::function<void()> handler);

    // Internal.
    struct Private {};
    Listener(Private, std::shared_ptr<detail::ListenerCore> core);

private:
    std::shared_ptr<detail::ListenerCore> core_;
};

} // namespace linkwell
