// Client-side proxies that connect to a named service (ServiceCatalog) and
// hand out its remote object, reporting connection trouble to a delegate.
#pragma once

#include "Linkwell/Connection.h"

#include <memory>
#include <string>

namespace linkwell {

class XPCServiceProxyDelegateProtocol {
public:
    virtual ~XPCServiceProxyDelegateProtocol() = default;
    virtual void connectionInterrupted() = 0;
    virtual void connectionInvalidated() = 0;
    virtual void connectionFailed(const RemoteError& error) = 0;
};

// Service is the protocol of the remote interface. Create proxies with
// std::make_shared; the connection starts suspended: resume() before the
// first message, and again after reconnect().
template <class Service>
class XPCServiceProxy : public std::enable_shared_from_this<XPCServiceProxy<Service>> {
public:
    XPCServiceProxy(std::string serviceName, Interface interface,
                    std::weak_ptr<XPCServiceProxyDelegateProtocol> delegate = {})
        : serviceName_(std::move(serviceName)), interface_(std::move(interface)),
          delegate_(std::move(delegate)) {
        connection_ = connect(serviceName_, interface_, delegate_);
    }
    virtual ~XPCServiceProxy() = default;

    // The remote object; a message that cannot be delivered goes to the
    // current delegate's connectionFailed.
    std::shared_ptr<Service> proxy() {
        std::weak_ptr<XPCServiceProxy> weakSelf = this->weak_from_this();
        return connection_->template remoteObjectProxy<Service>([weakSelf](const RemoteError& e) {
            if (auto self = weakSelf.lock())
                if (auto delegate = self->currentDelegate())
                    delegate->connectionFailed(e);
        });
    }

    // A new, suspended connection. The previous one is released: it still
    // writes what was queued on it, then ends. Not safe against other
    // operations of the same proxy running at the same time.
    void reconnect() { connection_ = connect(serviceName_, interface_, currentDelegate()); }

    void resume() { connection_->resume(); }
    void suspend() { connection_->suspend(); }
    void invalidate() { connection_->invalidate(); }

protected:
    // The given delegate; or, when none was given (or it is gone) and the
    // proxy itself is a delegate, the proxy.
    std::shared_ptr<XPCServiceProxyDelegateProtocol> currentDelegate() {
        if (auto delegate = delegate_.lock())
            return delegate;
        auto self =
            std::dynamic_pointer_cast<XPCServiceProxyDelegateProtocol>(this->shared_from_this());
        if (self)
            delegate_ = self;
        return self;
    }

private:
    static std::shared_ptr<Connection>
    connect(const std::string& serviceName, const Interface& interface,
            std::weak_ptr<XPCServiceProxyDelegateProtocol> delegate) {
        auto connection = Connection::toService(serviceName);
        connection->setRemoteObjectInterface(interface);
        connection->setInterruptionHandler([delegate] {
            if (auto d = delegate.lock())
                d->connectionInterrupted();
        });
        connection->setInvalidationHandler([delegate] {
            if (auto d = delegate.lock())
                d->connectionInvalidated();
        });
        return connection;
    }

    std::string serviceName_;
    Interface interface_;
    std::shared_ptr<Connection> connection_;
    std::weak_ptr<XPCServiceProxyDelegateProtocol> delegate_;
};

} // namespace linkwell
