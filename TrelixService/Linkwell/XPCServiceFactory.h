// A service-side factory that keeps several named anonymous listeners behind
// one service and hands out their endpoints on request.
#pragma once

#include "Linkwell/Interface.h"
#include "Linkwell/XPCListenerDelegate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace linkwell {

// The factory's protocol: both messages are one-way; request has a reply.
class XPCServiceFactoryProtocol {
public:
    static constexpr const char* protocolName = "XPCServiceFactoryProtocol";
    static constexpr const char* requestSelector = "requestWithServiceName:reply:";
    static constexpr const char* suspendSelector = "suspendWithServiceName:";

    // Takes the listener's endpoint or nothing, and an error or nothing.
    using RequestReply =
        std::function<void(std::optional<Endpoint> endpoint, std::optional<RemoteError> error)>;

    virtual ~XPCServiceFactoryProtocol() = default;
    virtual void request(std::string serviceName, RequestReply reply) = 0;
    virtual void suspend(std::string serviceName) = 0;

    // A new interface object for the protocol at every call.
    static Interface interface();
};

class XPCServiceFactory : public XPCServiceListenerDelegate, public XPCServiceFactoryProtocol {
public:
    enum class FactoryError : std::int64_t { notFound = 0, unexpectedResult = 1 };
    // Factory errors as they cross a connection: this domain, the raw value as code.
    static constexpr const char* factoryErrorDomain = "Linkwell.XPCServiceFactory.FactoryError";
    static RemoteError error(FactoryError error);
    static std::optional<FactoryError> factoryError(const RemoteError& error);

    using Services = std::map<std::string, std::shared_ptr<XPCAnonymousListenerDelegate>>;
    // The named listeners are resumed only when first requested. listener:
    // as for XPCServiceListenerDelegate.
    explicit XPCServiceFactory(Services services, std::shared_ptr<Listener> listener = nullptr);

    // Resumes the named listener (again, if it is already resumed) and
    // answers with its endpoint; notFound for a name not in the table.
    void request(std::string serviceName, RequestReply reply) override;
    // Suspends the named listener; nothing for a name not in the table.
    void suspend(std::string serviceName) override;
    using XPCListenerDelegate::suspend;

private:
    const Services services_;
};

} // namespace linkwell
