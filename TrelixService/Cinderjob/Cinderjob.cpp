/*
 * Runs ffmpeg or ffprobe for one request and stands between the driver's output and the caller.
 * The constructor keeps copies of the original output descriptors and puts relay pipes in their
 * place. processRequest() checks the words, creates the connectors that read those pipes and waits
 * for the driver. finish(), also called at exit, lets go of the write ends, flushes the connectors
 * and puts the original descriptors back. The connectors take over the pipes' read ends, so one
 * process serves one run.
 */
#include "Cinderjob/Cinderjob.h"

#include "Cinderjob/DriverProcess.h"
#include "Cinderjob/FFmpegBitstreamFilters.h"
#include "Cinderjob/FFmpegCodecs.h"
#include "Cinderjob/FFmpegColors.h"
#include "Cinderjob/FFmpegDecoders.h"
#include "Cinderjob/FFmpegEncoders.h"
#include "Cinderjob/FFmpegFilters.h"
#include "Cinderjob/FFmpegFormats.h"
#include "Cinderjob/FFmpegLayouts.h"
#include "Cinderjob/FFmpegLicense.h"
#include "Cinderjob/FFmpegPixelFormats.h"
#include "Cinderjob/FFmpegProgress.h"
#include "Cinderjob/FFmpegProtocols.h"
#include "Cinderjob/FFmpegSampleFormats.h"
#include "Cinderjob/FFmpegStatus.h"
#include "Cinderjob/FFmpegVersion.h"
#include "Cinderjob/FileDescriptorArguments.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace cinderjob {
namespace {

// Apart from "-ffmpeg" and "-ffprobe", each request here needs a row in Listings. One without a
// row would fall through to the ffprobe call at the end of processRequest().
constexpr std::array<std::string_view, 18> ValidRequests{
    "-ffmpeg",   "-ffprobe",     "-license", "-version",  "-protocols", "-formats",
    "-muxers",   "-demuxers",    "-devices", "-bsfs",     "-codecs",    "-decoders",
    "-encoders", "-sample_fmts", "-colors",  "-pix_fmts", "-layouts",   "-filters",
};

// Options that would make a driver print something other than the run's own
// output, or that name filters a caller may not pass in directly.
constexpr std::array<std::string_view, 29> InvalidFlags{
    "-version",  "-L",           "-h",         "-?",        "-help",
    "--help",    "-cpuflags",    "-sources",   "-sinks",    "-byte_binary_prefix",
    "-license",  "-version",     "-protocols", "-formats",  "-muxers",
    "-demuxers", "-devices",     "-bsfs",      "-codecs",   "-decoders",
    "-encoders", "-sample_fmts", "-colors",    "-pix_fmts", "-layouts",
    "-filters",  "-filter",      "-vf",        "-af",
};

// "repeat+level+warning": every log line carries its level in brackets (the
// log-line parser depends on it), repeated lines are not collapsed, and only
// warnings and worse are printed.
constexpr std::array<std::string_view, 5> FFmpegFlags{"-hide_banner", "-nostats", "-loglevel",
                                                      "repeat+level+warning", "-nostdin"};

// With "-sexagesimal" the JSON gives times as text such as "0:01:30.500000" rather than 90.5, so a
// reader of it must parse that form.
constexpr std::array<std::string_view, 7> FFprobeFlags{
    "-hide_banner", "-loglevel",    "repeat+level+warning", "-print_format",
    "json",         "-sexagesimal", "-noshow_private_data"};

// Pairs the caller's request with the word ffmpeg is given; they differ only for "-license", which
// becomes "-L". The handler is a function pointer, so a handler type is made only for the listing
// that runs.
struct Listing {
    std::string_view request;
    std::string_view argument;
    OutputHandlerType (*handler)();
};

constexpr std::array<Listing, 16> Listings{{
    {"-license", "-L", &OutputHandlerType::of<FFmpegLicense>},
    {"-version", "-version", &OutputHandlerType::of<FFmpegVersion>},
    {"-protocols", "-protocols", &OutputHandlerType::of<FFmpegProtocols>},
    {"-formats", "-formats", &OutputHandlerType::of<FFmpegFormats>},
    {"-muxers", "-muxers", &OutputHandlerType::of<FFmpegFormats>},
    {"-demuxers", "-demuxers", &OutputHandlerType::of<FFmpegFormats>},
    {"-devices", "-devices", &OutputHandlerType::of<FFmpegFormats>},
    {"-bsfs", "-bsfs", &OutputHandlerType::of<FFmpegBitstreamFilters>},
    {"-codecs", "-codecs", &OutputHandlerType::of<FFmpegCodecs>},
    {"-decoders", "-decoders", &OutputHandlerType::of<FFmpegDecoders>},
    {"-encoders", "-encoders", &OutputHandlerType::of<FFmpegEncoders>},
    {"-sample_fmts", "-sample_fmts", &OutputHandlerType::of<FFmpegSampleFormats>},
    {"-colors", "-colors", &OutputHandlerType::of<FFmpegColors>},
    {"-pix_fmts", "-pix_fmts", &OutputHandlerType::of<FFmpegPixelFormats>},
    {"-layouts", "-layouts", &OutputHandlerType::of<FFmpegLayouts>},
    {"-filters", "-filters", &OutputHandlerType::of<FFmpegFilters>},
}};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

int code(Cinderjob::ExitCode exitCode) {
    return static_cast<int>(exitCode);
}

// Descriptors 3 to 9 are nobody's business but the task's: whatever the
// parent left there must not reach the driver. 10 and up are the handles the
// service passed for the driver.
void keepInheritedLowDescriptorsFromDriver() {
    for (int fd = 3; fd < 10; ++fd) {
        // The call gives -1 for a number that is not open, which is then skipped. Marked
        // descriptors stay open in this process and close when the driver is executed.
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) {
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

// Makes fd refer to the null device.
void pointAtNullDevice(int fd) {
    const trelix::UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null.valid()) {
        // The copy does not take over close-on-exec, so fd stays open in the driver although the
        // descriptor opened above does not.
        dup2(null.get(), fd);
    }
}

// Written where the driver's log lines go, so it reaches the caller as the
// run's error line.
void reportStartFailure(const std::string& executable, const std::string& reason) {
    // The bracketed level has the form that "repeat+level" gives the driver's own lines.
    const std::string line = "[error] Unable to run " + executable + ": " + reason + "\n";
    // Written straight to the descriptor, past the stdio buffers. A failed write is ignored, as
    // there is nowhere left to report it.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace

Cinderjob& Cinderjob::Application() {
    static Cinderjob application;
    // Registered after the object is complete, so the hook runs before its
    // destructor.
    static const bool hookRegistered = (std::atexit(&Cinderjob::exitHook), true);
    (void)hookRegistered;
    return application;
}

void Cinderjob::exitHook() {
    // Harmless after an earlier explicit call, since finish() does its work only once.
    Application().finish();
}

Cinderjob::Cinderjob() {
    keepInheritedLowDescriptorsFromDriver();
    // The copies must be taken before the dup2 calls below. Later they would refer to the relay
    // pipes, and relayed output would go back into its own pipe.
    defaultStandardOutput_ = trelix::UniqueFd::duplicateOf(STDOUT_FILENO, 3);
    defaultStandardError_ = trelix::UniqueFd::duplicateOf(STDERR_FILENO, 3);
    proxyStandardOutputPipe_ = trelix::makePipe();
    proxyStandardErrorPipe_ = trelix::makePipe();
    progressPipe_ = trelix::makePipe();

    // FFmpeg reads these variables to decide on coloured logs. Escape sequences would mix with the
    // bracketed levels the log-line parser depends on.
    unsetenv("AV_LOG_FORCE_COLOR");
    setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);

    dup2(proxyStandardOutputPipe_.write.get(), STDOUT_FILENO);
    dup2(proxyStandardErrorPipe_.write.get(), STDERR_FILENO);
    pointAtNullDevice(STDIN_FILENO);
    // Descriptors 1 and 2 are now the only write ends of the two relay pipes
    // in the task, so the relays see end of file once the driver and the
    // task's own descriptors are gone.
    proxyStandardOutputPipe_.write.reset();
    proxyStandardErrorPipe_.write.reset();
}

// Expects the program's name, the request, then the driver's own words. All checks come before the
// connectors are created, so a refused request starts nothing and only returns its code.
int Cinderjob::processRequest(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return code(ExitCode::insufficientArguments);
    }
    argumentZero_ = arguments[0];
    const std::string& request = arguments[1];
    if (!contains(ValidRequests, request)) {
        return code(ExitCode::unknownRequest);
    }
    // Listings are settled before the second size check because they need no further words; any
    // that follow the request are ignored. "-license", for example, runs ffmpeg with "-L" and the
    // FFmpegLicense handler.
    for (const auto& listing : Listings) {
        if (listing.request == request) {
            return invokeFFmpeg({std::string(listing.argument)}, listing.handler());
        }
    }
    if (arguments.size() < 3) {
        return code(ExitCode::insufficientArguments);
    }
    const std::vector<std::string> driverArguments(arguments.begin() + 2, arguments.end());
    // One forbidden word refuses the whole request. The caller's words are compared as given,
    // before descriptor arguments are rewritten.
    for (const auto& argument : driverArguments) {
        if (contains(InvalidFlags, argument)) {
            return code(ExitCode::invalidArgument);
        }
    }
    const auto rewritten = rewriteFileDescriptorArguments(driverArguments);
    if (!rewritten) {
        return code(ExitCode::invalidArgument);
    }
    if (request == "-ffmpeg") {
        return invokeFFmpeg(*rewritten, std::nullopt);
    }
    return invokeFFprobe(*rewritten);
}

int Cinderjob::invokeFFmpeg(const std::vector<std::string>& arguments,
                            std::optional<OutputHandlerType> handler) {
    stdOutConnector_ = std::make_unique<PipeConnector>(
        std::move(proxyStandardOutputPipe_.read), defaultStandardOutput_.get(),
        PipeConnector::RelayMode::end, std::move(handler));
    stdErrConnector_ = std::make_unique<PipeConnector>(
        std::move(proxyStandardErrorPipe_.read), defaultStandardError_.get(),
        PipeConnector::RelayMode::line, OutputHandlerType::of<FFmpegStatus>());
    // Progress travels through its own pipe but is relayed to the original standard error, the
    // same place as the log lines.
    progressConnector_ = std::make_unique<PipeConnector>(
        std::move(progressPipe_.read), defaultStandardError_.get(),
        PipeConnector::RelayMode::terminators, OutputHandlerType::of<FFmpegProgress>());

    // The number is used twice: in the option, where descriptor 12 gives "pipe:12", and as the
    // descriptor runDriver() keeps for the driver. The two must match, or ffmpeg would report to a
    // descriptor it does not have.
    const int progressDescriptor = progressPipe_.write.get();
    // The driver gets this program's own name as its argument zero; the executable's path is
    // passed separately.
    std::vector<std::string> vector{argumentZero_};
    vector.insert(vector.end(), FFmpegFlags.begin(), FFmpegFlags.end());
    vector.push_back("-progress");
    vector.push_back("pipe:" + std::to_string(progressDescriptor));
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    return runDriver(CINDERJOB_FFMPEG_PATH, vector, progressDescriptor);
}

int Cinderjob::invokeFFprobe(const std::vector<std::string>& arguments) {
    stdOutConnector_ = std::make_unique<PipeConnector>(std::move(proxyStandardOutputPipe_.read),
                                                       defaultStandardOutput_.get(),
                                                       PipeConnector::RelayMode::end, std::nullopt);
    stdErrConnector_ = std::make_unique<PipeConnector>(
        std::move(proxyStandardErrorPipe_.read), defaultStandardError_.get(),
        PipeConnector::RelayMode::line, OutputHandlerType::of<FFmpegStatus>());

    std::vector<std::string> vector{argumentZero_};
    vector.insert(vector.end(), FFprobeFlags.begin(), FFprobeFlags.end());
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    // ffprobe gets no progress pipe, so there is no descriptor to keep, which -1 stands for.
    return runDriver(CINDERJOB_FFPROBE_PATH, vector, -1);
}

// Returns the driver's own exit status when it ended by itself. Death by a signal and a failed
// start both return the failure code, but only the first sets driverSignal_.
int Cinderjob::runDriver(const std::string& executable, const std::vector<std::string>& vector,
                         int keepDescriptor) {
    try {
        const trelix::CStringArray argumentArray(vector);
        DriverProcess driver(executable, argumentArray, keepDescriptor);
        // The driver holds the progress pipe's write end now; the relay sees
        // end of file when the driver is gone.
        progressPipe_.write.reset();
        const auto termination = driver.wait();
        if (termination.signal != 0) {
            driverSignal_ = termination.signal;
            return code(ExitCode::failure);
        }
        return termination.status;
    } catch (const std::system_error& error) {
        // system_error derives from std::exception, so it has to be caught first. Its code's
        // message gives the plain reason, such as "No such file or directory".
        reportStartFailure(executable, error.code().message());
    } catch (const std::exception& error) {
        reportStartFailure(executable, error.what());
    }
    // Reached only after an exception, which may have come before the reset above. An open write
    // end would keep the progress relay from seeing end of file.
    progressPipe_.write.reset();
    return code(ExitCode::failure);
}

void Cinderjob::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Text still in the stdio buffers must enter the relay pipes now; once descriptors 1 and 2
    // point at the null device it would be lost.
    std::fflush(nullptr);
    // Let go of the task's own write ends of the relay pipes, so the relays
    // read to end of file.
    pointAtNullDevice(STDOUT_FILENO);
    // Pointing at the null device instead of closing keeps numbers 1 and 2 taken, so no file
    // opened later can receive them.
    pointAtNullDevice(STDERR_FILENO);
    progressPipe_.write.reset();
    // The connectors are null when the request was refused or none was processed, and
    // progressConnector_ is also null after an ffprobe run.
    if (stdOutConnector_) {
        stdOutConnector_->flush();
    }
    if (progressConnector_) {
        progressConnector_->flush();
    }
    if (stdErrConnector_) {
        stdErrConnector_->flush();
    }
    // Restored only after the flushes, so anything written from here on reaches the caller
    // directly and comes after the relayed output.
    if (defaultStandardOutput_.valid()) {
        dup2(defaultStandardOutput_.get(), STDOUT_FILENO);
    }
    if (defaultStandardError_.valid()) {
        dup2(defaultStandardError_.get(), STDERR_FILENO);
    }
}

} // namespace cinderjob
