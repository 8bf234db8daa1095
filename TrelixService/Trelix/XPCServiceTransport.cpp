/*
 * Carries job requests to the service over one connection, opened in the constructor and shared by
 * the later calls. Each invoke or cancel obtains a proxy with its own error handler, and
 * invalidate ends the connection.
 */
#include "Trelix/XPCServiceTransport.h"

#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"

namespace trelix {

XPCServiceTransport::XPCServiceTransport(const std::string& serviceName) {
    // Registration comes before the connection is made, and only for the bundled name; other names
    // are connected to directly.
    if (serviceName == TrelixInterfaces::serviceName)
        TrelixInterfaces::registerBundledService();
    connection_ = linkwell::Connection::toService(serviceName);
    // The interface is set before resume so that it is in place when the connection starts.
    connection_->setRemoteObjectInterface(TrelixInterfaces::invoke());
    connection_->resume();
}

void XPCServiceTransport::invoke(const std::string& jobID, const linkwell::Endpoint& endpoint,
                                 const FFmpegRequest& request,
                                 const std::vector<std::string>& fileTokens,
                                 const std::vector<linkwell::FileHandle>& fileHandles, Reply reply,
                                 Failure failure) {
    // Delivery errors reach failure through the proxy's handler, while the reply travels with the
    // call itself. An empty failure is tolerated.
    auto service = connection_->remoteObjectProxy<TrelixInvokeProtocol>(
        [failure = std::move(failure)](const linkwell::RemoteError& error) {
            if (failure)
                failure(error);
        });
    service->invoke(jobID, endpoint, request, fileTokens, fileHandles, std::move(reply));
}

void XPCServiceTransport::cancel(const std::string& jobID) {
    // Cancelling reports nothing back, so delivery errors are dropped here.
    connection_->remoteObjectProxy<TrelixInvokeProtocol>([](const linkwell::RemoteError&) {})
        ->cancel(jobID);
}

void XPCServiceTransport::invalidate() {
    connection_->invalidate();
}

} // namespace trelix
