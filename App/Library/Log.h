// The application's process-wide log: every line goes to the system log and
// into an in-memory tail of recent lines that the diagnostics text shows.
// Under the test modes (--selftest, --uitour) each line is mirrored to
// standard error as "LOG <stamp> <text>" for the test runner. Thread-safe.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

class Log {
public:
    static constexpr int tailLimit = 200;

    static void info(const QString& message);
    static void error(const QString& message);

    // A copy of the newest stamped lines, oldest first.
    static QStringList tail();
    // The text of the newest error, without stamp or prefix.
    static std::optional<QString> lastErrorLine();

    // "HH:MM:SS" in UTC.
    static QString stamp();

    Log() = delete;
};

} // namespace orvane
