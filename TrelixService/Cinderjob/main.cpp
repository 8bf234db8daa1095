// Entry of the task executable: one request per process.
#include "Cinderjob/Cinderjob.h"

#include <cstdlib>
#include <signal.h>
#include <string>
#include <vector>

namespace {

// Ends the task the way its driver ended, so the service sees the signal.
[[noreturn]] void endWithSignal(int signal) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

int main(int argc, char** argv) {
    using cinderjob::Cinderjob;
    // Before anything can write: when the reader of the task's output has
    // gone, a write fails with EPIPE and the task carries on to its exit
    // instead of dying by the signal.
    signal(SIGPIPE, SIG_IGN);
    try {
        auto& application = Cinderjob::Application();
        const std::vector<std::string> arguments(argv, argv + argc);
        const int status = application.processRequest(arguments);
        // The exit hook would flush too; doing it here keeps the flush ahead
        // of any static teardown.
        application.finish();
        if (const int signal = application.driverSignal()) {
            endWithSignal(signal);
        }
        std::exit(status);
    } catch (const std::exception&) {
        // Without its pipes the task cannot run anything or report anything.
        std::exit(static_cast<int>(Cinderjob::ExitCode::failure));
    }
}
