// The service's protocol: start a job, cancel a job. The client calls it
// through the proxy of its connection to the service; the service object
// implements it.
#pragma once

#include "Linkwell/Endpoint.h"
#include "Linkwell/FileHandle.h"
#include "Linkwell/Object.h"
#include "TrelixServiceFramework/FFmpegRequest.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

class TrelixInvokeProtocol {
public:
    // The job's one answer. On success error is empty and result is the text
    // "Success", an FFmpegVersion (Object::as<FFmpegVersion>()), or the task's
    // JSON result as property-list objects (dictionary, array, string, number
    // or null; Object::toJSON() gives it back as JSON). On failure result is
    // nil and error is a ServiceError of ServiceError::errorDomain
    // (ServiceError::fromError reads it).
    //
    // Through a proxy, a reply that can no longer come (the service ended, or
    // could not be started) reaches the proxy's error handler instead; so
    // every invoke ends in exactly one of the two.
    using Reply =
        std::function<void(linkwell::Object result, std::optional<linkwell::RemoteError> error)>;

    virtual ~TrelixInvokeProtocol() = default;

    // jobID: chosen by the client (a new UUID text per job). endpoint: the
    // endpoint of the client's per-job status listener, which exports
    // TrelixInterfaces::status(); the service connects to it and reports the
    // job's log lines and progress there. fileTokens[i] (FFmpegRequest::token)
    // names fileHandles[i]; the task receives handle i as descriptor 10 + i.
    // The handles stay the client's: a duplicate travels.
    virtual void invoke(std::string jobID, linkwell::Endpoint endpoint, FFmpegRequest request,
                        std::vector<std::string> fileTokens,
                        std::vector<linkwell::FileHandle> fileHandles, Reply reply) = 0;
    // Completes a running job at once with ServiceError::cancelled, then
    // stops its task. An identifier that is not running is ignored.
    virtual void cancel(std::string jobID) = 0;
};

} // namespace trelix
