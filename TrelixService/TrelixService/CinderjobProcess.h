// Supervises one task process of a job: starts it with the job's arguments
// and descriptors, reads the frames it writes on its standard output and
// standard error, forwards log lines and progress to the job's status sink,
// completes the job exactly once (a result frame, the exit, a cancel or a
// broken stream, whichever comes first), and stops the task by a signal
// escalation on cancel or a broken stream.
#pragma once

#include "Linkwell/FileHandle.h"
#include "Linkwell/UniqueFd.h"
#include "Support/FrameReader.h"
#include "Support/MutexSynchronized.h"
#include "Support/WakeEvent.h"
#include "TrelixService/ChildProcess.h"
#include "TrelixService/JobResult.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trelix {

class CinderjobProcess : public std::enable_shared_from_this<CinderjobProcess> {
public:
    // Called at most once, with the task mutex held.
    using CompletionHandler = std::function<void(const JobResult&)>;

    // How long, after the task's exit, its pipes may take to reach their end
    // before the exit completes the job anyway (a descendant of the task
    // could keep them open).
    static constexpr std::chrono::seconds exitDrainLimit{2};

    // executablePath: the task to start, or the one beside the service's own
    // executable (bundledTaskURL()). Prepares everything; starts nothing.
    static std::shared_ptr<CinderjobProcess>
    create(std::shared_ptr<TrelixStatusProtocol> statusService,
           std::optional<std::string> executablePath, double gracePeriod,
           CompletionHandler completionHandler);

    // arguments: after the executable path, the request word first.
    // descriptors: task descriptor number → handle; the task gets each at its
    // number. scratchFolders: the job's own folders, the only ones the task
    // may write in. Starts the task, or completes the job with unableToInvoke.
    void invoke(std::vector<std::string> arguments, std::map<int, linkwell::FileHandle> descriptors,
                std::vector<std::string> scratchFolders = {});
    // Completes the job as cancelled (once) and stops the task.
    void cancel();
    // Completes the job with error (unless it has completed) and stops the task.
    void terminateWithError(ServiceError error);

    pid_t processIdentifier() const;
    // "Cinderjob" beside the service's own executable.
    static std::string bundledTaskURL();

private:
    CinderjobProcess(std::shared_ptr<TrelixStatusProtocol> statusService,
                     std::string executablePath, double gracePeriod,
                     CompletionHandler completionHandler);

    enum class Stream { standardOutput, standardError };

    void complete(const JobResult& result);
    void teardown();
    void signalAndEscalate();
    void recordTermination(ChildProcess::Termination termination);
    void handleTermination(ChildProcess::Termination termination);
    void readStream(Stream stream);
    // The frames bytes completes in reader; nothing, after failing the job,
    // once the stream (named for the log) has lost its framing.
    std::optional<std::vector<std::string>>
    wholeFrames(FrameReader& reader, const std::string& bytes, const char* stream);
    void stdOutFrames(std::string bytes);
    void stdErrFrames(std::string bytes);
    void superviseStreams();

    mutable MutexSynchronized mutex_;
    std::shared_ptr<ChildProcess> process_;
    std::shared_ptr<TrelixStatusProtocol> statusService_;
    std::optional<CompletionHandler> handler_;
    linkwell::UniqueFd stdOutPipe_; // reading ends, non-blocking
    FrameReader stdOutReader_;
    linkwell::UniqueFd stdErrPipe_;
    FrameReader stdErrReader_;
    bool cancelled_ = false;
    double gracePeriod_;

    // Stream supervision: one thread per started task.
    WakeEvent wake_;
    bool tornDown_ = false;
    std::optional<ChildProcess::Termination> termination_;
    bool terminationHandled_ = false;
    std::chrono::steady_clock::time_point drainDeadline_;
};

} // namespace trelix
