// One running resolver engine process. Each process has its own reader
// thread and line buffer, so the output of a process that has been replaced
// never mixes with that of its successor; the handlers say which process
// spoke. The object lives until its reader thread has seen the process end.
#pragma once

#include "Resolver/LineSplitter.h"
#include "Resolver/SpawnedChild.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

class EngineProcess : public std::enable_shared_from_this<EngineProcess> {
public:
    // Called on the reader thread, in the order the process wrote; exited
    // comes last, after everything the process wrote has been delivered.
    struct Handlers {
        std::function<void(EngineProcess&, const QByteArray& line)> line;
        std::function<void(EngineProcess&, const QByteArray& chunk)> errorChunk;
        std::function<void(EngineProcess&, int status)> exited;
    };

    // Starts the child and its reader thread; throws SpawnError.
    static std::shared_ptr<EngineProcess> launch(const ChildCommand& command, Handlers handlers);

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes line and a line feed in one piece; lines of concurrent callers
    // never interleave. False when the input is closed or the process gone.
    bool writeLine(const QByteArray& line);
    // End of file for the process; it is expected to exit then.
    void closeInput();

    bool hasExited() const;
    // Closes the input, gives the process grace to end, then kills it.
    void terminate(std::chrono::milliseconds grace);

private:
    struct Passkey {};

public:
    EngineProcess(Passkey, SpawnedChild child, Handlers handlers);

private:
    void readUntilExit();
    void deliverOutput(const char* bytes, qsizetype size);
    void reap();

    const pid_t pid_;
    SpawnedChild child_;
    Handlers handlers_;
    LineSplitter lines_; // reader thread only

    std::mutex inputLock_; // orders whole lines and guards child_.input

    mutable std::mutex stateLock_; // guards exited_ and the reaping
    std::condition_variable exitedChanged_;
    bool exited_ = false;
};

} // namespace orvane
