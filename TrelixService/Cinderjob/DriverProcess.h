// Runs one FFmpeg driver binary as the task's child: it gets /dev/null as its
// input, inherits descriptors 1 and 2, the descriptors the service handed over
// (10 and up) and one chosen descriptor, dies with the task, and receives the
// termination signals the task receives.
#pragma once

#include "Support/ArgumentArray.h"

#include <string>
#include <sys/types.h>

namespace cinderjob {

class DriverProcess {
public:
    struct Termination {
        int status = 0; // exit status, when not signalled
        int signal = 0; // the signal that ended the child, or 0
    };

    // Starts executable with arguments; keepDescriptor (or -1) is made
    // inheritable in the child only. Throws std::system_error when the child
    // cannot be created or the executable cannot be run.
    DriverProcess(const std::string& executable, const trelix::CStringArray& arguments,
                  int keepDescriptor);
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the child to end, passing SIGTERM, SIGINT and SIGQUIT on to
    // it meanwhile, and reaps it.
    Termination wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

} // namespace cinderjob
