// A check reporter that prints into a temporary file, and the lines it has
// printed so far.
#pragma once

#include "SelfTest/CheckReporter.h"

#include <QStringList>
#include <cstdio>
#include <memory>

namespace orvane::testing {

class PrintedReport {
public:
    PrintedReport();

    // False when the temporary file could not be made.
    bool isOpen() const { return out_ != nullptr; }
    CheckReporter& reporter() { return reporter_; }
    // Every line printed so far, empty ones left out.
    QStringList lines();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> out_;
    CheckReporter reporter_;
};

} // namespace orvane::testing
