/*
 * Gives tests a reporter printing into a temporary file, which is flushed and rewound before each
 * read, so lines() starts from the top.
 */
#include "PrintedReport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace orvane::testing {

PrintedReport::PrintedReport() : out_(std::tmpfile()), reporter_(out_.get()) {}

QStringList PrintedReport::lines() {
    std::fflush(out_.get());
    std::rewind(out_.get());
    QFile file;
    EXPECT_TRUE(file.open(out_.get(), QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace orvane::testing
