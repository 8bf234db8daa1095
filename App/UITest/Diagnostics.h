// The UI test's lines that are no checks ("SELFTEST uitest: …"), written to
// the run's report stream and flushed at once.
#pragma once

#include <QString>
#include <cstdio>

class QObject;

namespace orvane::UITest {

// Where the lines go; standard output unless a test points them elsewhere.
void setReportStream(std::FILE* out);
std::FILE* reportStream();

// "SELFTEST " followed by text and a line feed.
void say(const QString& text);

// A class name as printed in the lines: without its namespace.
QString className(const QObject* object);

} // namespace orvane::UITest
