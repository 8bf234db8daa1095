/*
 * Carries the factory protocol on both sides of a connection. For the client, FactoryProxy packs
 * calls into messages; in the service, the dispatcher made by interface() unpacks them and calls
 * the factory, whose answer goes back through the reply block. XPCServiceFactory answers from a
 * table of named listeners that is fixed at construction, so calls from several connections can
 * look names up without a lock.
 */
#include "Linkwell/XPCServiceFactory.h"

#include "Linkwell/Connection.h"

namespace linkwell {
namespace {

class FactoryProxy final : public XPCServiceFactoryProtocol {
public:
    FactoryProxy(std::shared_ptr<Connection> connection, ErrorHandler onError)
        : connection_(std::move(connection)), onError_(std::move(onError)) {}

    void request(std::string serviceName, RequestReply reply) override {
        connection_->sendWithReply(
            requestSelector, {Object::string(std::move(serviceName))},
            [reply](std::vector<Object> arguments) {
                std::optional<Endpoint> endpoint;
                std::optional<RemoteError> error;
                // interface() fixes the order: endpoint first, error second. A slot holding
                // another kind of object leaves its value empty. For a name the factory does not
                // know, the caller gets no endpoint and an error with code 0.
                if (auto* e = arguments[0].asEndpoint())
                    endpoint = *e;
                if (auto* e = arguments[1].asError())
                    error = *e;
                if (reply)
                    reply(std::move(endpoint), std::move(error));
            },
            onError_);
    }

    void suspend(std::string serviceName) override {
        connection_->send(suspendSelector, {Object::string(std::move(serviceName))}, onError_);
    }

private:
    std::shared_ptr<Connection> connection_;
    ErrorHandler onError_;
};

} // namespace

Interface XPCServiceFactoryProtocol::interface() {
    ClassSet text{&WireClass::string()};
    std::vector<Interface::Method> methods{
        {requestSelector,
         {text},
         true,
         {ClassSet{&WireClass::endpoint()}, ClassSet{&WireClass::error()}}},
        {suspendSelector, {text}, false, {}},
    };
    auto dispatcher = [](ExportedObject& target, Invocation&& invocation) {
        auto* factory = dynamic_cast<XPCServiceFactoryProtocol*>(&target);
        if (!factory)
            return false;
        // Both methods declare one argument, so position 0 is the name for either. If it is not a
        // string, name is null and the factory is not called.
        const std::string* name = invocation.arguments[0].asString();
        if (invocation.selector == requestSelector) {
            ReplyBlock reply = std::move(invocation.reply);
            if (!name)
                return true; // the reply block reports the dropped message
            factory->request(
                *name, [reply](std::optional<Endpoint> endpoint, std::optional<RemoteError> error) {
                    // Both slots are filled, an absent value by an empty Object, because the proxy
                    // reads positions 0 and 1 whatever the outcome.
                    reply({endpoint ? Object::endpoint(*endpoint) : Object(),
                           error ? Object::error(*error) : Object()});
                });
        } else if (name) {
            factory->suspend(*name);
        }
        return true;
    };
    auto proxyFactory = [](std::shared_ptr<Connection> connection, ErrorHandler onError) {
        // std::any gives back only the exact type stored, so the pointer is converted to the
        // protocol type before it goes in.
        return std::any(std::shared_ptr<XPCServiceFactoryProtocol>(
            std::make_shared<FactoryProxy>(std::move(connection), std::move(onError))));
    };
    return Interface(protocolName, std::move(methods), dispatcher, proxyFactory);
}

// factoryError() reverses this mapping: notFound leaves as code 0 in the factory's domain and is
// read back as notFound.
RemoteError XPCServiceFactory::error(FactoryError error) {
    return RemoteError{factoryErrorDomain, static_cast<std::int64_t>(error),
                       error == FactoryError::notFound ? "The service was not found."
                                                       : "The factory answered unexpectedly."};
}

std::optional<XPCServiceFactory::FactoryError>
XPCServiceFactory::factoryError(const RemoteError& error) {
    // A code has meaning only within its domain: 1 in the domain of ConnectionError is
    // interrupted, not unexpectedResult.
    if (error.domain != factoryErrorDomain)
        return std::nullopt;
    if (error.code == 0)
        return FactoryError::notFound;
    if (error.code == 1)
        return FactoryError::unexpectedResult;
    return std::nullopt;
}

XPCServiceFactory::XPCServiceFactory(Services services, std::shared_ptr<Listener> listener)
    : XPCServiceListenerDelegate(XPCServiceFactoryProtocol::interface(), std::move(listener)),
      services_(std::move(services)) {}

void XPCServiceFactory::request(std::string serviceName, RequestReply reply) {
    auto it = services_.find(serviceName);
    if (it == services_.end()) {
        reply(std::nullopt, error(FactoryError::notFound));
        return;
    }
    // The resume comes before the reply, so the client does not get an endpoint whose listener was
    // never started.
    it->second->resume();
    reply(it->second->endpoint(), std::nullopt);
}

void XPCServiceFactory::suspend(std::string serviceName) {
    auto it = services_.find(serviceName);
    // This message has no reply to carry an error, so an unknown name is passed over silently.
    if (it != services_.end())
        it->second->suspend();
}

} // namespace linkwell
