/*
 * Runs one task from launch to a single completion. invoke() starts the child and a detached
 * thread in superviseStreams(), which polls both pipes and a wake event and cuts what it reads
 * into JSON frames: results from standard output go to complete(), progress and status from
 * standard error to the status sink. The reaper's thread only records the exit and wakes that
 * loop, which acts on it after the streams. mutex_ guards the shared state and is locked again by
 * threads that already hold it, so it must be recursive. After completion, tornDown_ turns reading
 * into plain draining.
 */
#include "TrelixService/CinderjobProcess.h"

#include "Support/EmptyJSON.h"
#include "TrelixService/EscalationQueue.h"
#include "TrelixService/SandboxPolicy.h"
#include "TrelixService/ServiceLog.h"
#include "TrelixServiceFramework/FFmpegVersion.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace trelix {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// One readiness takes at most this much before the frames are handled.
constexpr std::size_t readBatchLimit = 4 * 1024 * 1024;

// Malformed text gives a discarded value instead of an exception, which on the detached
// supervising thread would end the whole service.
json parseFragment(const std::string& payload) {
    return json::parse(payload, nullptr, false);
}

} // namespace

std::shared_ptr<CinderjobProcess>
CinderjobProcess::create(std::shared_ptr<TrelixStatusProtocol> statusService,
                         std::optional<std::string> executablePath, double gracePeriod,
                         CompletionHandler completionHandler) {
    std::string executable = executablePath ? *executablePath : bundledTaskURL();
    std::shared_ptr<CinderjobProcess> supervisor(
        new CinderjobProcess(std::move(statusService), std::move(executable), gracePeriod,
                             std::move(completionHandler)));
    // Set here, not in the constructor, because a weak pointer needs the finished shared object.
    // The supervisor owns process_, which owns this handler, so a strong pointer would close a
    // cycle.
    std::weak_ptr<CinderjobProcess> weakSupervisor = supervisor;
    supervisor->process_->setTerminationHandler(
        [weakSupervisor](ChildProcess::Termination termination) {
            if (auto self = weakSupervisor.lock())
                self->recordTermination(termination);
        });
    return supervisor;
}

CinderjobProcess::CinderjobProcess(std::shared_ptr<TrelixStatusProtocol> statusService,
                                   std::string executablePath, double gracePeriod,
                                   CompletionHandler completionHandler)
    : statusService_(std::move(statusService)), handler_(std::move(completionHandler)),
      gracePeriod_(gracePeriod) {
    serviceLog("CinderjobProcess.init");
    wake_ = WakeEvent::create();
    process_ = ChildProcess::create(std::move(executablePath));
    auto out = linkwell::makePipe();
    auto err = linkwell::makePipe();
    // readStream() reads with mutex_ held until the pipe is empty; a blocking read there would
    // hold up cancel() until the task wrote again.
    linkwell::setNonBlocking(out.read.get());
    linkwell::setNonBlocking(err.read.get());
    stdOutPipe_ = std::move(out.read);
    stdErrPipe_ = std::move(err.read);
    process_->setStandardOutput(std::move(out.write));
    process_->setStandardError(std::move(err.write));
}

std::string CinderjobProcess::bundledTaskURL() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        serviceLog("Invalid state; unable to retrieve bundle executable path");
        std::fprintf(stderr, "Invalid state; unable to retrieve bundle executable path\n");
        std::abort();
    }
    // readlink() adds no terminating null, so the length bounds the text. From /opt/a/svc the next
    // step keeps /opt/a/ and gives /opt/a/Cinderjob.
    std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/') + 1) + "Cinderjob";
}

pid_t CinderjobProcess::processIdentifier() const {
    return process_->processIdentifier();
}

void CinderjobProcess::invoke(std::vector<std::string> arguments,
                              std::map<int, linkwell::FileHandle> descriptors,
                              std::vector<std::string> scratchFolders) {
    serviceLog("CinderjobProcess.invoke");
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        serviceLog("  CinderjobProcess.invoke->cancelled before launch");
        return;
    }
    process_->setArguments(std::move(arguments));
    std::map<int, int> mapped;
    // Only bare numbers are passed on; the handles in descriptors, held by value, keep them open
    // until run() has returned.
    for (const auto& [number, handle] : descriptors)
        mapped[number] = handle.fd();
    process_->setMappedDescriptors(std::move(mapped));
    // Even without Landlock (logged once) the task gains no privileges and
    // leaves no core dump.
    sandboxABI();
    process_->setSandboxRules(taskSandboxRules(process_->executablePath(), scratchFolders));
    try {
        process_->run();
    } catch (const ChildProcess::SpawnError& error) {
        serviceLog("CinderjobProcess.invoke, error: %s", error.what());
        complete(JobResult::failure(ServiceError::unableToInvoke));
        return;
    }
    try {
        // The thread owns the supervisor, which therefore lives until the streams are finished
        // even if the caller lets go of it.
        std::thread([self = shared_from_this()] { self->superviseStreams(); }).detach();
    } catch (const std::system_error& error) {
        serviceLog("CinderjobProcess.invoke, error: %s", error.what());
        // Here the child is already running with nobody to read its pipes, so completing the job
        // is not enough: it must be stopped too.
        terminateWithError(ServiceError::unableToInvoke);
    }
}

// Needs mutex_ held. An empty handler_ marks a completed job. It is emptied before the call, so a
// second outcome is ignored even if it comes from inside the handler.
void CinderjobProcess::complete(const JobResult& result) {
    if (!handler_) {
        serviceLog("CinderjobProcess.complete->already completed, ignoring");
        return;
    }
    CompletionHandler handler = std::move(*handler_);
    handler_.reset();
    handler(result);
    teardown();
}

void CinderjobProcess::teardown() {
    // From here on the streams are only drained, so the task never blocks on
    // a full pipe while it exits; nothing more is forwarded.
    tornDown_ = true;
    process_->setTerminationHandler(nullptr);
    wake_.signal();
}

void CinderjobProcess::cancel() {
    std::lock_guard lock(mutex_);
    serviceLog("CinderjobProcess.cancel");
    if (cancelled_)
        return;
    // A job that already has its result can still get here: complete() then ignores the failure,
    // but the task is stopped all the same.
    cancelled_ = true;
    complete(JobResult::failure(ServiceError::cancelled));
    signalAndEscalate();
}

void CinderjobProcess::terminateWithError(ServiceError error) {
    std::lock_guard lock(mutex_);
    serviceLog("CinderjobProcess.terminate");
    cancelled_ = true;
    complete(JobResult::failure(error));
    signalAndEscalate();
}

// With a grace period of 5 seconds, SIGTERM goes out at 0 and 5 seconds and SIGKILL at 10, unless
// the child is reaped earlier. A child not yet started is not running, so a cancel before launch
// sends nothing.
void CinderjobProcess::signalAndEscalate() {
    if (!process_->isRunning())
        return;
    process_->sendSignal(SIGTERM);
    // The steps hold the child, not the supervisor: the escalation goes on
    // after the job has left the table, and stops once the child is gone.
    auto child = process_;
    auto grace = std::chrono::duration<double>(gracePeriod_);
    EscalationQueue::shared().schedule(grace, [child, grace] {
        if (!child->isRunning())
            return;
        serviceLog("CinderjobProcess.signalAndEscalate->second SIGTERM");
        child->sendSignal(SIGTERM);
        EscalationQueue::shared().schedule(grace, [child] {
            if (!child->isRunning())
                return;
            serviceLog("CinderjobProcess.signalAndEscalate->SIGKILL");
            child->sendSignal(SIGKILL);
        });
    });
}

void CinderjobProcess::recordTermination(ChildProcess::Termination termination) {
    std::lock_guard lock(mutex_);
    if (termination_)
        return;
    termination_ = termination;
    // The exit is only noted on the reaper's thread; the supervising thread decides on it. An exit
    // at 10.0 s with a pipe still held open completes the job at about 12.0 s.
    drainDeadline_ = Clock::now() + exitDrainLimit;
    wake_.signal();
}

void CinderjobProcess::handleTermination(ChildProcess::Termination termination) {
    serviceLog("CinderjobProcess.init.terminationHandler");
    if (cancelled_) {
        serviceLog(
            "  CinderjobProcess.init.terminationHandler->cancelled, result already delivered");
        teardown();
        return;
    }
    switch (termination.kind) {
    case ChildProcess::Termination::Kind::waitFailed:
        // Nothing is known about how the task ended: never report success.
        serviceLog("  CinderjobProcess.init.terminationHandler->wait failed");
        complete(JobResult::failure(ServiceError::unexpectedExit));
        break;
    case ChildProcess::Termination::Kind::signalled:
        serviceLog("  CinderjobProcess.init.terminationHandler->.uncaughtSignal");
        complete(JobResult::failure(ServiceError::uncaughtSignal));
        break;
    case ChildProcess::Termination::Kind::exited:
        if (termination.status != 0) {
            serviceLog("  CinderjobProcess.init.terminationHandler->.terminationStatus(%d)",
                       termination.status);
            complete(JobResult::failure(ServiceError::fromExitCode(termination.status)));
        } else {
            serviceLog("  CinderjobProcess.init.terminationHandler->success");
            // An exit with 0 and no earlier result frame counts as success; if a frame has
            // completed the job, complete() ignores this one.
            complete(JobResult::success(linkwell::Object::string("Success")));
        }
        break;
    }
}

// The exit completes the job only once both streams have ended (or a bounded
// time after the exit), so a result frame the task wrote while exiting always
// comes first.
void CinderjobProcess::superviseStreams() {
    std::unique_lock lock(mutex_);
    for (;;) {
        bool outOpen = stdOutPipe_.valid();
        bool errOpen = stdErrPipe_.valid();
        if (termination_ && !terminationHandled_ &&
            ((!outOpen && !errOpen) || Clock::now() >= drainDeadline_)) {
            // Matters when the deadline passed with a pipe still open: bytes that arrived since
            // the last poll are taken before the exit decides the result.
            readStream(Stream::standardError);
            readStream(Stream::standardOutput);
            terminationHandled_ = true;
            handleTermination(*termination_);
        }
        // If both streams end before the exit is known and the job is still open, the loop goes on
        // with the wake event alone until recordTermination() signals it.
        if (terminationHandled_ || (tornDown_ && !stdOutPipe_ && !stdErrPipe_))
            break;

        // Closed pipes are left out and the rest move up: with only standard error open, errIndex
        // is 1 and outIndex stays -1. Index 0 is the wake event, so an index above 0 means a
        // polled pipe.
        pollfd fds[3] = {{wake_.fd(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        int outIndex = -1, errIndex = -1;
        if (stdOutPipe_) {
            outIndex = static_cast<int>(count);
            fds[count++] = {stdOutPipe_.get(), POLLIN, 0};
        }
        if (stdErrPipe_) {
            errIndex = static_cast<int>(count);
            fds[count++] = {stdErrPipe_.get(), POLLIN, 0};
        }
        // -1 waits without limit. After the exit, the time left is cut to whole milliseconds, so 1
        // is added: with 0.4 ms left, poll waits 1 ms instead of spinning with 0. A deadline
        // already passed is held at 0, since a negative value would wait for ever.
        int timeout = -1;
        if (termination_)
            timeout = std::max<int>(
                0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        drainDeadline_ - Clock::now())
                                        .count()) +
                       1);
        // Released while waiting, because cancel() and recordTermination() need the mutex before
        // they can signal wake_.
        lock.unlock();
        int ready = ::poll(fds, count, timeout);
        lock.lock();
        if (ready < 0 && errno != EINTR) {
            serviceLog("CinderjobProcess.superviseStreams->poll failed (%d)", errno);
            break;
        }
        if (fds[0].revents)
            wake_.clear();
        // Any event counts: poll reports a hang-up though only POLLIN was asked for, and
        // readStream() must run to see the end.
        bool outReady = outIndex > 0 && fds[outIndex].revents;
        bool errReady = errIndex > 0 && fds[errIndex].revents;
        // Standard error first, also when only standard output is ready: the
        // log lines and progress the task wrote before its result are then
        // forwarded before the result completes the job.
        if (errReady || outReady)
            readStream(Stream::standardError);
        if (outReady)
            readStream(Stream::standardOutput);
    }
    stdOutPipe_.reset();
    stdErrPipe_.reset();
}

void CinderjobProcess::readStream(Stream stream) {
    bool isOut = stream == Stream::standardOutput;
    linkwell::UniqueFd& pipe = isOut ? stdOutPipe_ : stdErrPipe_;
    if (!pipe)
        return;
    const char* name = isOut ? "CinderjobProcess.stdOutReadabilityHandler"
                             : "CinderjobProcess.stdErrReadabilityHandler";
    std::string data;
    bool ended = false;
    char chunk[65536];
    // The size is checked before each read, so 64 full chunks of 65536 bytes reach the 4 MiB and
    // stop the loop. What is left stays in the pipe and makes the next poll return at once.
    while (data.size() < readBatchLimit) {
        ssize_t got = ::read(pipe.get(), chunk, sizeof chunk);
        if (got > 0) {
            data.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            ended = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ended = true; // a broken pipe reads as its end
        }
        break;
    }
    if ((ended || !data.empty()) && !tornDown_)
        serviceLog("%s", name);
    if (!data.empty() && !tornDown_) {
        serviceLog("  %s (%d)", name, static_cast<int>(data.size()));
        if (isOut)
            stdOutFrames(std::move(data));
        else
            stdErrFrames(std::move(data));
    }
    // Handled after the data, so a last frame read together with the end is not lost.
    if (ended) {
        if (!tornDown_)
            serviceLog("  %s::nil", name);
        pipe.reset();
    }
}

std::optional<std::vector<std::string>>
CinderjobProcess::wholeFrames(FrameReader& reader, const std::string& bytes, const char* stream) {
    reader.append(bytes);
    try {
        // An empty list means that no frame is whole yet; nullopt means that the job has already
        // been failed here and the caller must stop.
        return reader.drain();
    } catch (const FrameReader::Desynchronised&) {
        serviceLog("    CinderjobProcess.%s->stream desynchronised", stream);
        terminateWithError(ServiceError::invalidResponse);
        return std::nullopt;
    }
}

void CinderjobProcess::stdOutFrames(std::string bytes) {
    const auto frames = wholeFrames(stdOutReader_, bytes, "stdOut");
    if (!frames)
        return;
    // One batch may hold several frames; the first with a result completes the job, and complete()
    // ignores the results that follow.
    for (const auto& frame : *frames) {
        json parsed = parseFragment(frame);
        // The frame must read as an object whose "version", if any, is a
        // version record; anything else is skipped.
        if (parsed.is_discarded() || !parsed.is_object())
            continue;
        std::optional<FFmpegVersion> version;
        if (auto it = parsed.find("version"); it != parsed.end() && !it->is_null()) {
            version = FFmpegVersion::fromJSON(*it);
            if (!version)
                continue;
        }
        if (version) {
            complete(JobResult::success(
                linkwell::Object::custom(std::make_shared<const FFmpegVersion>(*version))));
            continue;
        }
        if (isEmptyJSON(frame))
            continue;
        linkwell::Object result = linkwell::Object::fromJSON(parsed);
        if (result.isNil()) {
            // Nested deeper than any reply may be.
            serviceLog("    CinderjobProcess.stdOut->result nested too deeply");
            terminateWithError(ServiceError::invalidResponse);
            return;
        }
        complete(JobResult::success(std::move(result)));
    }
}

void CinderjobProcess::stdErrFrames(std::string bytes) {
    const auto frames = wholeFrames(stdErrReader_, bytes, "stdErr");
    if (!frames)
        return;
    for (const auto& frame : *frames) {
        // Teardown can come between two frames, for example if the status sink calls cancel() on
        // this thread; nothing may be forwarded after it.
        if (tornDown_)
            return;
        json parsed = parseFragment(frame);
        if (parsed.is_discarded()) {
            serviceLog("    CinderjobProcess.stdErrRetrieveAndCallHandler->non-JSON on stderr, "
                       "skipping");
            continue;
        }
        if (!parsed.is_object())
            continue;
        std::optional<FFmpegProgress> progress;
        std::optional<FFmpegStatus> status;
        // A record that is present but unreadable drops the whole frame, so a good status beside a
        // bad progress is not forwarded. If both are readable, only the progress goes out.
        if (auto it = parsed.find("progress"); it != parsed.end() && !it->is_null()) {
            progress = FFmpegProgress::fromJSON(*it);
            if (!progress)
                continue;
        }
        if (auto it = parsed.find("status"); it != parsed.end() && !it->is_null()) {
            status = FFmpegStatus::fromJSON(*it);
            if (!status)
                continue;
        }
        if (progress) {
            serviceLog("    CinderjobProcess.stdErrRetrieveAndCallHandler->FFmpegProgress");
            statusService_->progress(std::move(*progress));
        } else if (status) {
            serviceLog("    CinderjobProcess.stdErrRetrieveAndCallHandler->FFmpegStatus");
            statusService_->status(std::move(*status));
        } else if (!isEmptyJSON(frame)) {
            serviceLog("    CinderjobProcess.stdErrRetrieveAndCallHandler->InvalidResponse");
            // Text that is not JSON is merely skipped above, but a non-empty object with neither
            // record fails the job.
            terminateWithError(ServiceError::invalidResponse);
            return;
        }
    }
}

} // namespace trelix
