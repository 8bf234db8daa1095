// The swap helper's logic: waits for the application to end, exchanges the
// installed bundle for the staged one in one step, opens the application
// again and ends with an exit status. A helper program passes its arguments
// to run(). Killed at any point, it leaves a whole bundle at the installed
// path; the leftover staged path is the next start's to remove.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace orvane::pellmor::UpdateSwap {

struct Arguments {
    pid_t pid = 0;
    QString staged;
    QString installed;

    // "--pid N --staged PATH --installed PATH" anywhere in the list; none
    // when one is missing or the pid does not parse as a 32-bit integer.
    static std::optional<Arguments> parse(const QStringList& arguments);
    bool operator==(const Arguments&) const = default;
};

inline constexpr std::chrono::seconds exitTimeout{600};

// Descriptors the installer hands the helper, named by these variables: a
// pidfd of the application (what is waited on, so neither a zombie nor a
// reused pid can pass for the application) and the staged copy, opened and
// locked, which marks the swap as pending until the helper ends.
inline constexpr const char* waitFdVariable = "PELLMOR_WAIT_FD";
inline constexpr const char* lockFdVariable = "PELLMOR_LOCK_FD";

// True once the process has ended: waitFd when it is a pidfd, else a pidfd
// of pid. Exited counts as ended even before the process is reaped.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int waitFd = -1);

// The points of a swap, for tests that stop it there.
enum class Step { waited, exchanged };
using StepObserver = std::function<void(Step)>;

// Puts staged in place of installed with one atomic exchange, then removes
// the previous bundle. Throws std::runtime_error with the reason.
void replace(const QString& installed, const QString& staged);

// The exit status: 2 for bad arguments, 1 when the application kept running
// or the exchange failed, 0 on success. Messages go to standard error.
int run(const QStringList& arguments, std::chrono::milliseconds timeout = exitTimeout,
        const StepObserver& reached = {});

} // namespace orvane::pellmor::UpdateSwap
