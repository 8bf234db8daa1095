// The transport over a Linkwell connection to the named service. The
// service of this bundle ("app.orvane.app.FFmpegService") is started on
// first use as a private child of this process, and exits when idle.
#pragma once

#include "Linkwell/Connection.h"
#include "Trelix/ServiceTransport.h"

#include <memory>
#include <string>

namespace trelix {

class XPCServiceTransport final : public ServiceTransport {
public:
    explicit XPCServiceTransport(const std::string& serviceName);

    void invoke(const std::string& jobID, const linkwell::Endpoint& endpoint,
                const FFmpegRequest& request, const std::vector<std::string>& fileTokens,
                const std::vector<linkwell::FileHandle>& fileHandles, Reply reply,
                Failure failure) override;
    void cancel(const std::string& jobID) override;
    void invalidate() override;

private:
    std::shared_ptr<linkwell::Connection> connection_;
};

} // namespace trelix
