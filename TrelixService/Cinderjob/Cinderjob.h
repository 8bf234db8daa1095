// The task executable's one object: swaps the standard descriptors for relay
// pipes, checks the request word and arguments, runs ffmpeg or ffprobe with
// its fixed leading options and relays what it prints as frames.
#pragma once

#include "Cinderjob/OutputHandler.h"
#include "Cinderjob/PipeConnector.h"
#include "Support/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cinderjob {

class Cinderjob {
public:
    // The task's own exit statuses. A driver's exit status passes through
    // unchanged (FFmpeg's own: 1 on errors, 255 after a handled signal, 123
    // on a hard exit).
    enum class ExitCode : std::int32_t {
        success = 0,
        failure = 1,
        insufficientArguments = 2,
        invalidArgument = 3,
        unknownRequest = 4,
    };

    // The one instance, created on first use; the exit hook is registered
    // once it exists.
    static Cinderjob& Application();

    // Runs the request of the command line (the executable path first) and
    // gives the exit status.
    int processRequest(const std::vector<std::string>& arguments);

    // The signal that ended the driver, or 0: the task ends with the same
    // signal once its relays are flushed.
    int driverSignal() const { return driverSignal_; }

    // Flushes the relays and gives the real standard descriptors back; runs
    // once, from the exit hook or before the task re-raises a signal.
    void finish();

    Cinderjob(const Cinderjob&) = delete;
    Cinderjob& operator=(const Cinderjob&) = delete;

private:
    Cinderjob();

    int invokeFFmpeg(const std::vector<std::string>& arguments,
                     std::optional<OutputHandlerType> handler);
    int invokeFFprobe(const std::vector<std::string>& arguments);
    int runDriver(const std::string& executable, const std::vector<std::string>& vector,
                  int keepDescriptor);

    static void exitHook();

    trelix::UniqueFd defaultStandardOutput_;
    trelix::UniqueFd defaultStandardError_;
    trelix::PipePair proxyStandardOutputPipe_;
    trelix::PipePair proxyStandardErrorPipe_;
    trelix::PipePair progressPipe_;
    std::unique_ptr<PipeConnector> stdOutConnector_;
    std::unique_ptr<PipeConnector> stdErrConnector_;
    std::unique_ptr<PipeConnector> progressConnector_;
    std::string argumentZero_;
    int driverSignal_ = 0;
    bool finished_ = false;
};

} // namespace cinderjob
