// One connection between two processes (or two parts of one): messages go
// both ways as typed frames (interface, selector, arguments), each decoded
// against the classes its interface allows; descriptors travel with them.
//
// - Messages on one connection are handled one at a time, in the order they
//   were sent, on the connection's own thread.
// - Sending never blocks: a message is queued and written as the peer reads.
// - A message sent with a reply gets exactly one answer: its reply handler,
//   or its error handler when the reply can no longer come (peer gone,
//   connection invalidated, reply dropped unanswered).
//
// A connection starts suspended: configure it, then resume() it.
#pragma once

#include "Linkwell/Endpoint.h"
#include "Linkwell/Interface.h"
#include "Linkwell/Object.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell {

namespace detail {
class ConnectionCore;
}

using ReplyHandler = std::function<void(std::vector<Object> arguments)>;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // A connection to the listener behind endpoint (an anonymous listener's
    // endpoint received in a message, for example). When the listener is gone
    // the connection is invalidated.
    static std::shared_ptr<Connection> connect(const Endpoint& endpoint);
    // A connection to the service registered under name (ServiceCatalog). The
    // service is started when the first message goes out; if it ends, pending
    // replies fail, the interruption handler runs, and the next message starts
    // it again. While no reply is outstanding and nothing is exported, the
    // connection lets go of the service after the idle time-out, so that an
    // idle service can exit; the next message starts it again.
    static std::shared_ptr<Connection> toService(std::string name);

    // Invalidates the connection (connections a listener accepted live on
    // until their peer goes or invalidate() is called).
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setExportedInterface(Interface interface);
    void setExportedObject(std::shared_ptr<ExportedObject> object);
    void setRemoteObjectInterface(Interface interface);
    void setInterruptionHandler(std::function<void()> handler);
    void setInvalidationHandler(std::function<void()> handler);
    // Only for toService connections; 30 seconds unless changed.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // A typed proxy for the remote interface: each call goes out as one
    // message. onError hears every message of this proxy that cannot be
    // delivered, and stands in for the reply of a message that has one. It may
    // run on the calling thread, before the call returns. Throws
    // std::logic_error when no remote interface is set or its protocol is not
    // Service (a programming error).
    template <class Service> std::shared_ptr<Service> remoteObjectProxy(ErrorHandler onError = {}) {
        auto proxy = makeProxy(std::move(onError));
        if (auto* typed = std::any_cast<std::shared_ptr<Service>>(&proxy))
            return *typed;
        throw std::logic_error("the remote interface is not of the requested protocol");
    }

    void resume();
    void suspend();
    // Ends the connection for good: messages already queued are still
    // written (for a few seconds at most), pending replies fail, and the
    // invalidation handler runs once.
    void invalidate();
    bool isInvalidated() const;

    // The user id of the peer process, while connected.
    std::optional<unsigned> peerUserID() const;

    // The sending side used by typed proxies. arguments must match the remote
    // interface's message; onError hears a message that cannot be delivered.
    void send(std::string_view selector, std::vector<Object> arguments, ErrorHandler onError);
    void sendWithReply(std::string_view selector, std::vector<Object> arguments,
                       ReplyHandler onReply, ErrorHandler onError);

    // Internal: a connection a listener accepted on socket.
    static std::shared_ptr<Connection> accepted(UniqueFd socket, std::function<void()> onFinished);

private:
    struct Private {};

public:
    Connection(Private, std::shared_ptr<detail::ConnectionCore> core, bool invalidateOnDestroy);

private:
    std::any makeProxy(ErrorHandler onError);

    std::shared_ptr<detail::ConnectionCore> core_;
    bool invalidateOnDestroy_;
};

} // namespace linkwell
