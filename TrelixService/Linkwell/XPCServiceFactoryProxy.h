// The client side of XPCServiceFactory: asks a factory service for the
// endpoint of one of its named listeners.
#pragma once

#include "Linkwell/XPCServiceFactory.h"
#include "Linkwell/XPCServiceProxy.h"

#include <functional>
#include <string>
#include <variant>

namespace linkwell {

class XPCServiceFactoryProxy : public XPCServiceProxy<XPCServiceFactoryProtocol> {
public:
    using Result = std::variant<Endpoint, XPCServiceFactory::FactoryError>;

    explicit XPCServiceFactoryProxy(std::string serviceName);

    // reply: the endpoint, the factory's error, or unexpectedResult for any
    // other answer. When the message cannot be delivered, reply is not called.
    void request(std::string serviceName, std::function<void(Result)> reply);
    void suspend(std::string serviceName);
    using XPCServiceProxy::suspend;
};

} // namespace linkwell
