// The seam between the client facade and the transcoding service: how a job
// request reaches the service, how it is cancelled, and how the connection
// is closed. XPCServiceTransport is the real one; tests script their own.
#pragma once

#include "Linkwell/Endpoint.h"
#include "Linkwell/FileHandle.h"
#include "Linkwell/Object.h"
#include "Linkwell/RemoteError.h"
#include "TrelixServiceFramework/FFmpegRequest.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

class ServiceTransport {
public:
    // The service's one answer: a value (nil when it sent none) and no error,
    // or nil and an error of the service's error domain.
    using Reply =
        std::function<void(linkwell::Object value, std::optional<linkwell::RemoteError> error)>;
    // Instead of the reply when the request cannot be delivered or the
    // connection fails (the service crashed, could not be started, or the
    // connection was invalidated).
    using Failure = std::function<void(const linkwell::RemoteError& error)>;

    virtual ~ServiceTransport() = default;

    // Exactly one of reply and failure runs, on a thread of the transport's
    // (failure possibly before invoke returns). fileHandles[i] is the file of
    // fileTokens[i]; the transport sends duplicates, the caller keeps its own.
    virtual void invoke(const std::string& jobID, const linkwell::Endpoint& endpoint,
                        const FFmpegRequest& request, const std::vector<std::string>& fileTokens,
                        const std::vector<linkwell::FileHandle>& fileHandles, Reply reply,
                        Failure failure) = 0;
    // No answer; an identifier the service does not hold is ignored.
    virtual void cancel(const std::string& jobID) = 0;
    // Closes the connection for good; outstanding requests then fail.
    virtual void invalidate() = 0;
};

} // namespace trelix
