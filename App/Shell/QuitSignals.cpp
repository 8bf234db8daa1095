/*
 * Turns quit signals into an ordinary application quit by way of a pipe. The handler writes a
 * byte, the notifier wakes the event loop, and readSignal empties the pipe and calls quit. The
 * handlers are installed last, once the pipe and its notifier exist, and removed first.
 */
#include "Shell/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

// The write end is all the signal handler touches.
int pipeEnds[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so the handler cannot hang on a full pipe and the read loop ends on an empty
    // one.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Default actions return before the pipe closes, so no later signal writes to a closed
    // descriptor.
    for (int signal : quitSignals)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& end : pipeEnds)
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
}

void QuitSignals::handle(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // write may change errno under the code the signal interrupted, so it is put back.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void QuitSignals::readSignal() {
    unsigned char buffer[16];
    while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace orvane
