// The application's process-wide log: every line goes to the system log and
// into an in-memory tail of recent lines that the diagnostics text shows.
// Under the test modes (--selftest, --uitour) each line is mirrored to
// standard error as "LOG <stamp> <text>" for the test runner. Thread-safe.
//
// A message is always one line: text from outside (engine output, site
// answers) cannot start a line of its own or steer a terminal, because its
// control characters are written as escapes (see escaped()).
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

    // The message as it is logged: \\ for a backslash, \n, \r and \t,
    // \xHH for the other C0 and C1 controls and DEL, \uHHHH for the Unicode
    // line and paragraph separators and the bidirectional overrides and
    // isolates. All other text, UTF-8 included, stays as it is.
    static QString escaped(const QString& message);

    // "HH:MM:SS" in UTC.
    static QString stamp();

    Log() = delete;
};

} // namespace orvane
