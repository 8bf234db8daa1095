// The self-test's result lines: one UTF-8 line per check on standard output,
// flushed at once, and the count of failed checks that decides the run's
// summary line and exit status. Written straight to the stream, never through
// the log, so that a reader of the output sees each line as soon as it is
// decided.
#pragma once

#include <QString>
#include <cstdio>
#include <functional>

namespace orvane {

namespace SelfTest {
// What every check group reports through: a check's name, whether it passed
// and its detail (may be empty), in the order the checks are made.
using Check = std::function<void(const QString& name, bool pass, const QString& detail)>;
} // namespace SelfTest

class CheckReporter {
public:
    // out outlives the reporter.
    explicit CheckReporter(std::FILE* out = stdout) : out_(out) {}

    // "SELFTEST PASS name — detail", without the dash for an empty detail.
    static QString resultLine(const QString& name, bool pass, const QString& detail);
    // "SELFTEST ALL PASS", else "SELFTEST <count> FAILED".
    static QString summaryLine(int failures);

    // Counts a failure before the line is printed.
    void check(const QString& name, bool pass, const QString& detail);
    // A callback of the check shape that reports here; it must not outlive
    // the reporter.
    SelfTest::Check callback();
    // "SELFTEST " followed by text: the run's information lines.
    void info(const QString& text) const;
    // Prints the summary line for the failures so far.
    void summary() const;

    int failures() const { return failures_; }
    // Writes one line (a line feed is added) and flushes the stream.
    void print(const QString& line) const;

private:
    std::FILE* out_;
    int failures_ = 0;
};

} // namespace orvane
