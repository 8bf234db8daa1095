// Starting a child program with posix_spawn: an exact argument vector and
// environment (nothing inherited), pipes for its output and, on request, its
// input. Also the run-to-the-end form used for the engine's update script.
#pragma once

#include "Platform/Core/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <sys/types.h>

namespace orvane {

// The program could not be started; what() is the reason in words.
class SpawnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChildCommand {
    QString executable;      // a full path; no PATH search
    QStringList arguments;   // after the program name
    QStringList environment; // "NAME=value", the child's whole environment
    bool pipeInput = false;  // a pipe to the child's stdin; else stdin is inherited
                             // (/dev/null when the application has none)
};

struct SpawnedChild {
    pid_t pid = -1;
    UniqueFd input;       // write end of the child's stdin (pipeInput only)
    UniqueFd output;      // read end of its stdout
    UniqueFd errorOutput; // read end of its stderr
    UniqueFd pidfd;       // readable once the child has ended; invalid when unsupported

    // Throws SpawnError. The parent's ends of the pipes are close-on-exec and
    // the child gets no other descriptor than its three standard ones.
    static SpawnedChild spawn(const ChildCommand& command);

    // Waits for the child to end and reaps it: the exit code, or 128 plus the
    // number of the signal that ended it.
    int wait();
};

struct ChildOutcome {
    int status = -1; // as SpawnedChild::wait()
    QByteArray output;
};

// Runs the command to its end: reads stdout to end of file while draining
// stderr (so the child can never stall on a full pipe), then reaps it.
// Blocks the calling thread; throws SpawnError when it cannot start.
ChildOutcome runToEnd(const ChildCommand& command);

// Writes the whole of bytes to fd, carrying on after short writes and
// interruptions; false on any other failure (a closed pipe, for one).
bool writeAll(int fd, const char* bytes, qsizetype size);

// SIGPIPE would end the application when a child closes its end of a pipe
// while a line is being written; afterwards such a write just fails.
void ignoreBrokenPipeSignal();

} // namespace orvane
