// The transcoding service: started by its client on a private socket, it
// serves that client's jobs and exits once the client is gone and no job runs.
//
// Options (given by the client that starts the service):
//   --task-executable PATH  the task to run instead of the Cinderjob beside
//                           this program; honoured only for an absolute path
//                           to a regular executable file that this user or
//                           root owns and that no one else may write
//   --grace-period SECONDS  between the steps of a signal escalation (0.05–60)
//   --task-capture-raw      a test setting: the tasks write FFmpeg's raw
//                           output instead of frames (CINDERJOB_CAPTURE_RAW),
//                           which the service cannot read, so every job
//                           fails; without it that switch never reaches a
//                           task, whatever the client's environment holds
#include "TrelixService/CinderjobProcess.h"
#include "TrelixService/SandboxPolicy.h"
#include "TrelixService/TrelixInvokeService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// The task's switch to raw, unframed output.
constexpr const char* taskCaptureRawVariable = "CINDERJOB_CAPTURE_RAW";

// Holds the one service object for the life of the process.
std::shared_ptr<trelix::TrelixInvokeService> serviceDelegate;

// Owned by this user or root, and writable by nobody else.
bool ownedSafely(const struct stat& info) {
    return (info.st_uid == ::geteuid() || info.st_uid == 0) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A file nobody else can change, in a folder where nobody else can swap it.
bool trustworthyExecutable(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return false;
    struct stat file {
    }, folder{};
    std::string parent = path.substr(0, path.rfind('/'));
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
        ::stat(parent.empty() ? "/" : parent.c_str(), &folder) != 0)
        return false;
    return ownedSafely(file) && ownedSafely(folder) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void usage(const char* why) {
    ::syslog(LOG_ERR, "TrelixService.main->%s", why);
    std::fprintf(stderr, "TrelixService: %s\n", why);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything can write: a write to a reader that has gone must fail
    // with EPIPE, not end the service.
    ::signal(SIGPIPE, SIG_IGN);
    ::openlog("TrelixService", LOG_PID, LOG_USER);

    std::optional<std::string> taskExecutable;
    std::optional<double> gracePeriod;
    bool taskCapturesRaw = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--task-capture-raw") {
            taskCapturesRaw = true;
            continue;
        }
        if (i + 1 >= argc)
            usage("an option lacks its value");
        std::string value = argv[++i];
        if (option == "--task-executable") {
            if (!trustworthyExecutable(value))
                usage("the task executable given is not trustworthy");
            taskExecutable = value;
        } else if (option == "--grace-period") {
            char* end = nullptr;
            double seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(seconds >= 0.05 && seconds <= 60))
                usage("the grace period is not a number of seconds from 0.05 to 60");
            gracePeriod = seconds;
        } else {
            usage("unknown option");
        }
    }

    // The tasks inherit this environment; no other thread runs yet.
    if (taskCapturesRaw)
        ::setenv(taskCaptureRawVariable, "1", 1);
    else
        ::unsetenv(taskCaptureRawVariable);

    // Confined while this is the only thread: threads started later inherit
    // the domain, and so does every task (each then narrowed to its job).
    const std::string scratchRoot = trelix::ScratchFolders::defaultTemporaryDirectory();
    trelix::confineService(taskExecutable.value_or(trelix::CinderjobProcess::bundledTaskURL()),
                           scratchRoot);

    serviceDelegate = std::make_shared<trelix::TrelixInvokeService>(taskExecutable, gracePeriod,
                                                                    nullptr, scratchRoot);
    serviceDelegate->resume(); // serves until the client is gone; does not return
    return 0;
}
