/*
 * Turns each invoke call into a task process and one reply. invoke checks the request, replaces
 * its tokens, prepares folders, opens the status connection, creates the task, enters it in jobs_
 * and only then starts it. The completion handed to the task takes the entry out through finish,
 * deletes scratch folders and replies. cancel and clientsDisconnected merely ask tasks to stop;
 * the entries still leave through finish. mutex_ guards jobs_ and is released before a method of a
 * task or connection is called.
 */
#include "TrelixService/TrelixInvokeService.h"

#include "Linkwell/ServiceProcess.h"
#include "TrelixService/ServiceLog.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"

#include <cstdio>
#include <mutex>

namespace trelix {
namespace {

constexpr const char* terminationReason = "TrelixInvoke running long-running command.";

// The search resumes behind the inserted number, so inserted text is never scanned again. With
// token "ab" and number "10", "ab:ab" becomes "10:ab", the search goes on at index 2, and the
// result is "10:10".
void replaceAll(std::string& text, const std::string& token, const std::string& number) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + number.size()))
        text.replace(at, token.size(), number);
}

} // namespace

TrelixInvokeService::TrelixInvokeService(std::optional<std::string> taskExecutable,
                                         std::optional<double> gracePeriod,
                                         std::shared_ptr<linkwell::Listener> listener,
                                         std::optional<std::string> temporaryDirectory)
    : XPCServiceListenerDelegate(TrelixInterfaces::invoke(), std::move(listener)),
      taskExecutable_(std::move(taskExecutable)), gracePeriod_(gracePeriod),
      scratch_(temporaryDirectory ? *temporaryDirectory
                                  : ScratchFolders::defaultTemporaryDirectory()) {}

// Answers a request whose task was never started. The client gets only the error; why goes to the
// log.
void TrelixInvokeService::refuse(const Reply& reply, ServiceError error, const char* why) {
    serviceLog("TrelixInvokeService.invoke->%s", why);
    reply(linkwell::Object(), error.asError());
}

void TrelixInvokeService::invoke(std::string jobID, linkwell::Endpoint endpoint,
                                 FFmpegRequest request, std::vector<std::string> fileTokens,
                                 std::vector<linkwell::FileHandle> fileHandles, Reply reply) {
    // Tokens and handles are paired by position, so unequal counts leave no valid pairing.
    if (fileTokens.size() != fileHandles.size())
        return refuse(reply, ServiceError::inaccessibleFile, "token and handle counts disagree");
    {
        std::lock_guard lock(mutex_);
        // An early test, made before any folder is touched. The lock is dropped afterwards, so the
        // test is repeated when the job is entered.
        if (jobs_.count(jobID))
            return refuse(reply, ServiceError::invalidArgument, "job identifier already running");
    }

    // Handle i becomes descriptor 10 + i; a token listed twice keeps the
    // later number, and both handles still go to the task.
    std::map<int, linkwell::FileHandle> descriptors;
    std::map<std::string, std::string> tokenNumbers;
    for (std::size_t i = 0; i < fileHandles.size(); ++i) {
        // Tokens A, B, A give descriptors 10, 11 and 12, and A then stands for 12.
        int number = firstTaskDescriptor + static_cast<int>(i);
        descriptors[number] = fileHandles[i];
        tokenNumbers[fileTokens[i]] = std::to_string(number);
    }

    // The folders this request names, and those of the running jobs, are
    // never stale, however old their modification time.
    std::set<std::string> requestedScratch;
    for (const auto& argument : request.arguments())
        if (auto scratch = FFmpegRequest::scratch(argument))
            requestedScratch.insert(scratch->id);
    std::set<std::string> keep = requestedScratch;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, job] : jobs_)
            keep.insert(job.scratchIDs.begin(), job.scratchIDs.end());
    }
    // Retained folders that no later job removed are cleared here, once they are older than the
    // default hour. It must run after keep is complete, or a folder left by an earlier pass could
    // vanish just before this job uses it.
    scratch_.sweepStale(keep);

    // Identifier to folder, for this job only. The completion shares the table and deletes just
    // what is listed in it.
    auto scratchTable = std::make_shared<std::map<std::string, std::string>>();
    bool retained = false;
    // The request text goes first and is passed on without token replacement.
    std::vector<std::string> arguments{request.request()};
    for (std::string argument : request.arguments()) {
        if (auto scratch = FFmpegRequest::scratch(argument)) {
            std::string folder = scratch_.folder(scratch->id);
            // Several arguments may name the same identifier; its folder is prepared once.
            if (!scratchTable->count(scratch->id)) {
                if (scratch_.prepare(scratch->id) == ScratchFolders::Preparation::refused)
                    return refuse(reply, ServiceError::inaccessibleFile,
                                  "scratch folder cannot be used");
                (*scratchTable)[scratch->id] = folder;
            }
            // One retained token is enough to keep all folders of the job.
            retained = retained || scratch->isRetained;
            // The whole argument is replaced: identifier U becomes <base>/scratch-U/pass.
            arguments.push_back(folder + "/pass");
            continue;
        }
        // It starts like a scratch token but did not parse as one; it is refused rather than
        // handed to the task as literal text.
        if (argument.rfind(FFmpegRequest::scratchTokenPrefix, 0) == 0)
            return refuse(reply, ServiceError::inaccessibleFile, "scratch token is malformed");
        // A token may stand anywhere in an argument, and one argument may hold several.
        for (const auto& [token, number] : tokenNumbers)
            if (argument.find(token) != std::string::npos)
                replaceAll(argument, token, number);
        // Has to follow the replacement: a prefix still present now belongs to a token that came
        // without a handle.
        if (argument.find(FFmpegRequest::tokenPrefix) != std::string::npos)
            return refuse(reply, ServiceError::inaccessibleFile,
                          "argument token has no matching descriptor");
        arguments.push_back(std::move(argument));
    }

    // jobs_ holds the task, and the task is given the completion. A strong pointer in the
    // completion could keep service and task alive through each other.
    std::weak_ptr<TrelixInvokeService> weakSelf =
        std::static_pointer_cast<TrelixInvokeService>(shared_from_this());
    // The completion learns its own task for finish(): only that job's entry
    // may leave the table.
    auto taskSlot = std::make_shared<const CinderjobProcess*>(nullptr);
    // Copied into the completion, so the folders can be removed even if the service object is
    // gone.
    ScratchFolders scratch = scratch_;
    auto completion = [weakSelf, jobID, scratchTable, retained, reply, taskSlot,
                       scratch](const JobResult& result) {
        // The entry leaves before the reply is sent, so a client may reuse the identifier as soon
        // as it has its answer.
        if (auto self = weakSelf.lock())
            self->finish(jobID, *taskSlot);
        // Folders survive only a success with a retained token; a failure deletes them even if
        // they were to be retained.
        if (!(retained && result.succeeded()))
            for (const auto& [id, folder] : *scratchTable)
                scratch.remove(id);
        if (result.succeeded())
            reply(result.value(), std::nullopt);
        else
            reply(linkwell::Object(), result.error()->asError());
    };

    std::shared_ptr<linkwell::Connection> statusConnection;
    std::shared_ptr<CinderjobProcess> task;
    // Nothing is in jobs_ yet, so a throw from any of these steps leaves only the status
    // connection to close.
    try {
        statusConnection = linkwell::Connection::connect(endpoint);
        statusConnection->setRemoteObjectInterface(TrelixInterfaces::status());
        statusConnection->resume();
        // A status message that cannot be delivered is printed and nothing more; this handler
        // leaves the job alone.
        auto statusSink = statusConnection->remoteObjectProxy<TrelixStatusProtocol>(
            [](const linkwell::RemoteError& error) {
                std::printf("Received error: %s\n", error.localizedDescription.c_str());
                std::fflush(stdout);
            });
        task = CinderjobProcess::create(statusSink, taskExecutable_,
                                        gracePeriod_.value_or(defaultGracePeriod), completion);
    } catch (const std::exception& e) {
        // Out of descriptors or threads: the job cannot run, but it is answered.
        serviceLog("TrelixInvokeService.invoke->cannot prepare the job: %s", e.what());
        // Still null when connect itself threw.
        if (statusConnection)
            statusConnection->invalidate();
        return refuse(reply, ServiceError::unableToInvoke, "job not started");
    }
    *taskSlot = task.get();
    // Matched by exactly one enable: in finish for a job that was entered, or below when the
    // identifier was taken.
    linkwell::ServiceProcess::shared().disableAutomaticTermination(terminationReason);

    bool entered = false;
    {
        std::lock_guard lock(mutex_);
        // Test and insertion share one lock, so of two racing requests with the same identifier
        // only one gets in.
        if (!jobs_.count(jobID)) {
            Job job{task, statusConnection, {}};
            for (const auto& [id, folder] : *scratchTable)
                job.scratchIDs.insert(id);
            jobs_.emplace(jobID, std::move(job));
            entered = true;
        }
    }
    if (!entered) {
        // Another connection started a job of this identifier meanwhile.
        statusConnection->invalidate();
        linkwell::ServiceProcess::shared().enableAutomaticTermination(terminationReason);
        return refuse(reply, ServiceError::invalidArgument, "job identifier already running");
    }
    std::vector<std::string> folders;
    for (const auto& [id, folder] : *scratchTable)
        folders.push_back(folder);
    // Started only after it is in the table: cancel can reach it from the start, and finish finds
    // its entry however soon the task ends.
    task->invoke(std::move(arguments), std::move(descriptors), std::move(folders));
}

// Returns early if the entry is gone or belongs to another task, which also keeps the enable call
// below matched to its disable.
void TrelixInvokeService::finish(const std::string& jobID, const CinderjobProcess* task) {
    std::shared_ptr<linkwell::Connection> statusConnection;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(jobID);
        if (it == jobs_.end() || it->second.task.get() != task)
            return;
        // Moved out so that the connection can be invalidated after the lock is released.
        statusConnection = std::move(it->second.statusConnection);
        jobs_.erase(it);
    }
    // Queued status messages are still delivered before it closes.
    statusConnection->invalidate();
    linkwell::ServiceProcess::shared().enableAutomaticTermination(terminationReason);
}

// An unknown or already finished identifier is logged and otherwise ignored. The copied pointer
// keeps the task alive if finish erases its entry meanwhile, and cancel runs unlocked because a
// completion needs mutex_ in finish.
void TrelixInvokeService::cancel(std::string jobID) {
    serviceLog("TrelixInvokeService.cancel(%s)", jobID.c_str());
    std::shared_ptr<CinderjobProcess> task;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(jobID);
        if (it != jobs_.end())
            task = it->second.task;
    }
    if (task)
        task->cancel();
}

// Works on a copy of the task list, since finish may erase entries of jobs_ while the tasks are
// being cancelled.
void TrelixInvokeService::clientsDisconnected() {
    std::vector<std::shared_ptr<CinderjobProcess>> tasks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, job] : jobs_)
            tasks.push_back(job.task);
    }
    if (!tasks.empty())
        serviceLog("TrelixInvokeService.clientsDisconnected->cancelling %d jobs",
                   static_cast<int>(tasks.size()));
    for (const auto& task : tasks)
        task->cancel();
}

// A cancelled job still counts until its completion has run finish.
std::size_t TrelixInvokeService::runningJobCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

} // namespace trelix
