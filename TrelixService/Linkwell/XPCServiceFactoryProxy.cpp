/*
 * Forwards each call to the remote factory service and folds the two optional parts of its answer,
 * endpoint and error, into the single Result the caller receives.
 */
#include "Linkwell/XPCServiceFactoryProxy.h"

namespace linkwell {

XPCServiceFactoryProxy::XPCServiceFactoryProxy(std::string serviceName)
    : XPCServiceProxy(std::move(serviceName), XPCServiceFactoryProtocol::interface()) {}

void XPCServiceFactoryProxy::request(std::string serviceName, std::function<void(Result)> reply) {
    proxy()->request(std::move(serviceName), [reply = std::move(reply)](
                                                 std::optional<Endpoint> endpoint,
                                                 std::optional<RemoteError> error) {
        using FactoryError = XPCServiceFactory::FactoryError;
        // A valid endpoint wins even if an error came with it. An invalid one falls through to the
        // error, and an error factoryError cannot map ends as unexpectedResult.
        if (endpoint && endpoint->valid())
            reply(*endpoint);
        else if (auto factoryError = error ? XPCServiceFactory::factoryError(*error) : std::nullopt)
            reply(*factoryError);
        else
            reply(FactoryError::unexpectedResult);
    });
}

void XPCServiceFactoryProxy::suspend(std::string serviceName) {
    proxy()->suspend(std::move(serviceName));
}

} // namespace linkwell
