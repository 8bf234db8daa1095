// The swap helper's logic: waits for the application to end, exchanges the
// installed bundle for the staged one, opens the application again and ends
// with an exit status. A helper program passes its arguments to run().
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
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

// True once pid has gone, polling every 0.1 s until timeout.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout);

// Puts staged in place of installed with one atomic exchange, then removes
// the previous bundle. Throws std::runtime_error with the reason.
void replace(const QString& installed, const QString& staged);

// The exit status: 2 for bad arguments, 1 when the application kept running
// or the exchange failed, 0 on success. Messages go to standard error.
int run(const QStringList& arguments, std::chrono::milliseconds timeout = exitTimeout);

} // namespace orvane::pellmor::UpdateSwap
