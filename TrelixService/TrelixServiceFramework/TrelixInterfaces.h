// The interfaces of the transcoding service, shared by client and service.
//
// Client side, in short (libTrelix):
//
//   trelix::TrelixInterfaces::registerBundledService();
//   auto connection = linkwell::Connection::toService(trelix::TrelixInterfaces::serviceName);
//   connection->setRemoteObjectInterface(trelix::TrelixInterfaces::invoke());
//   connection->resume();                 // the service starts with the first message
//
//   // per job: an anonymous listener exporting the status interface
//   struct JobStatusListener : linkwell::XPCAnonymousListenerDelegate,
//                              trelix::TrelixStatusProtocol {
//       JobStatusListener() : XPCAnonymousListenerDelegate(trelix::TrelixInterfaces::status()) {}
//       void progress(trelix::FFmpegProgress) override;   // on the connection's thread
//       void status(trelix::FFmpegStatus) override;
//   };
//   auto listener = std::make_shared<JobStatusListener>();
//   listener->resume();
//   auto service = connection->remoteObjectProxy<trelix::TrelixInvokeProtocol>(
//       [](const linkwell::RemoteError& e) { /* not delivered: the job failed to reach the service
//       */ });
//   service->invoke(jobID, listener->endpoint(), request, tokens, handles,
//                   [](linkwell::Object result, std::optional<linkwell::RemoteError> error) {…});
//   service->cancel(jobID);               // the reply then carries ServiceError::cancelled
//   listener->invalidate();               // once the job has completed
//
// Exactly one of the reply and the proxy's error handler runs per invoke.
// Status messages travel on their own connection, so the last of them may
// arrive after the reply.
#pragma once

#include "Linkwell/Connection.h"
#include "Linkwell/Interface.h"

#include <string>

namespace trelix {

struct TrelixInterfaces {
    // The service's name (its identifier) in the ServiceCatalog.
    static constexpr const char* serviceName = "app.orvane.app.FFmpegService";

    static constexpr const char* invokeProtocolName = "TrelixInvokeProtocol";
    static constexpr const char* statusProtocolName = "TrelixStatusProtocol";
    static constexpr const char* cancelSelector = "cancelJob:";
    static constexpr const char* progressSelector = "reportProgress:";
    static constexpr const char* statusSelector = "reportStatus:";
    // "invokeJob:endpoint:request:fileTokens:fileHandles:reply:", made once.
    static const std::string& invokeSelector();

    // A new interface object at every call. For invoke, the reply's result
    // may be a dictionary, array, string, number, data, date, null or an
    // FFmpegVersion, and the file handles an array of handles.
    static linkwell::Interface invoke();
    static linkwell::Interface status();

    // The service executable of this bundle: lib/../libexec/TrelixService/TrelixService,
    // found from this library's own location.
    static std::string bundledServiceExecutable();
    // Registers serviceName → bundledServiceExecutable() in the shared
    // ServiceCatalog unless the name is registered already.
    static void registerBundledService();
};

} // namespace trelix
