// Base classes that own one listener and serve every connection it accepts
// with one exported interface, the exported object being the delegate object
// itself. A class that offers a protocol derives from one of the two concrete
// classes and from the protocol, and is created (with std::make_shared) with
// the protocol's interface:
//
//   class JobStatusListener : public linkwell::XPCAnonymousListenerDelegate,
//                             public trelix::TrelixStatusProtocol { … };
//   auto listener = std::make_shared<JobStatusListener>(…);  // passes TrelixInterfaces::status()
//   listener->resume();                  // accepts connections from now on
//   send(listener->endpoint());          // whoever receives it can connect back
//   …
//   listener->invalidate();              // the endpoint then leads nowhere
//
// Every connection is accepted; several connections share the one object.
// Protocol methods run on each connection's own thread, possibly at the same
// time for several connections: a subclass guards its own state.
#pragma once

#include "Linkwell/Interface.h"
#include "Linkwell/Listener.h"

#include <memory>

namespace linkwell {

class XPCListenerDelegate : public ExportedObject,
                            public ListenerDelegate,
                            public std::enable_shared_from_this<XPCListenerDelegate> {
public:
    XPCListenerDelegate() = delete;

    const std::shared_ptr<Listener>& listener() const { return listener_; }
    const Interface& interface() const { return interface_; }

    // Sets the connection's exported interface and object (this), resumes it
    // and accepts it.
    bool shouldAcceptNewConnection(const std::shared_ptr<Connection>& connection) override;

    // Passed to the listener. The object must be owned by a std::shared_ptr
    // when resume() is first called.
    virtual void resume();
    virtual void suspend();
    virtual void invalidate();

protected:
    enum class ListenerMode { service, anonymous };
    XPCListenerDelegate(ListenerMode mode, Interface interface, std::shared_ptr<Listener> listener);
    ListenerMode mode() const { return mode_; }

private:
    ListenerMode mode_;
    Interface interface_;
    std::shared_ptr<Listener> listener_;
};

// Serves the process's own service listener (Listener::service()). resume()
// hands the calling thread to the service loop (ServiceProcess::run) and does
// not return; the process then serves until its client is gone and it is
// idle. A listener given explicitly (to embed a service in another process,
// or in tests) is only resumed, and resume() returns.
class XPCServiceListenerDelegate : public XPCListenerDelegate {
public:
    explicit XPCServiceListenerDelegate(Interface interface,
                                        std::shared_ptr<Listener> listener = nullptr);
    void resume() override;

protected:
    // Called once by the service loop when no client can reach the service
    // any more, before the process waits for its work to end.
    virtual void clientsDisconnected() {}
};

// Serves a new anonymous listener whose endpoint can be sent to another
// process, so that it can connect back.
class XPCAnonymousListenerDelegate : public XPCListenerDelegate {
public:
    explicit XPCAnonymousListenerDelegate(Interface interface);
    Endpoint endpoint() const { return listener()->endpoint(); }
};

} // namespace linkwell
