// The service object: runs each job of TrelixInvokeProtocol in its own task
// process. It turns a request's file tokens into descriptor numbers (handle i
// becomes descriptor 10 + i) and its scratch tokens into scratch folders,
// connects back to the job's status listener, keeps the table of running
// jobs, and answers each job exactly once.
#pragma once

#include "Linkwell/Connection.h"
#include "Linkwell/XPCListenerDelegate.h"
#include "Support/MutexSynchronized.h"
#include "TrelixService/CinderjobProcess.h"
#include "TrelixService/ScratchFolders.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace trelix {

class TrelixInvokeService : public linkwell::XPCServiceListenerDelegate,
                            public TrelixInvokeProtocol {
public:
    static constexpr double defaultGracePeriod = 2.0;
    static constexpr int firstTaskDescriptor = 10;

    // taskExecutable: the task to start; absent, the Cinderjob beside the
    // service. gracePeriod: between the steps of a signal escalation; absent,
    // 2 seconds. listener: absent, the process's service listener.
    // temporaryDirectory: where scratch folders go; absent,
    // ScratchFolders::defaultTemporaryDirectory().
    TrelixInvokeService(std::optional<std::string> taskExecutable,
                        std::optional<double> gracePeriod,
                        std::shared_ptr<linkwell::Listener> listener = nullptr,
                        std::optional<std::string> temporaryDirectory = std::nullopt);

    void invoke(std::string jobID, linkwell::Endpoint endpoint, FFmpegRequest request,
                std::vector<std::string> fileTokens, std::vector<linkwell::FileHandle> fileHandles,
                Reply reply) override;
    void cancel(std::string jobID) override;

    std::size_t runningJobCount() const;
    const ScratchFolders& scratchFolders() const { return scratch_; }

protected:
    // The client is gone: its jobs can never be answered, so they are cancelled.
    void clientsDisconnected() override;

private:
    struct Job {
        std::shared_ptr<CinderjobProcess> task;
        std::shared_ptr<linkwell::Connection> statusConnection;
        std::set<std::string> scratchIDs;
    };

    void finish(const std::string& jobID, const CinderjobProcess* task);
    static void refuse(const Reply& reply, ServiceError error, const char* why);

    mutable MutexSynchronized mutex_;
    std::map<std::string, Job> jobs_;
    const std::optional<std::string> taskExecutable_;
    const std::optional<double> gracePeriod_;
    const ScratchFolders scratch_;
};

} // namespace trelix
