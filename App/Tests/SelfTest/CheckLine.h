// One result line a check reported, as the check tests record it, printed
// as the run would print it when an expectation fails.
#pragma once

#include <QString>
#include <ostream>

namespace orvane::testing {

struct CheckLine {
    QString name;
    bool pass = false;
    QString detail;
    bool operator==(const CheckLine&) const = default;
};

inline void PrintTo(const CheckLine& line, std::ostream* out) {
    *out << (line.pass ? "PASS " : "FAIL ") << line.name.toStdString() << " — "
         << line.detail.toStdString();
}

} // namespace orvane::testing
