// The self-test's probe mode: "ORVANE_PROBE=<file>:<file>…" decode-checks
// the listed media files, one line each, and nothing else of the run.
#pragma once

#include "SelfTest/DecodeCheck.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace trelix {
class FFmpeg;
}

namespace orvane::SelfTest {

// The paths of the variable's value: split at every ":", empty parts dropped.
QStringList probePaths(const QString& value);
// A level as the shortest text that reads back as the same 32-bit float,
// with ".0" after a whole number ("0.0", "0.25", "1e-05").
QString levelText(float level);
// "SELFTEST probe <file name>: intact <true|false> · <frames> frames · level
// <level> · <status>".
QString probeLine(const QString& path, bool intact, const DecodeResult& decoded);
// Decodes the first 20 s of each path in turn and prints its line on out.
QCoro::Task<> probe(QStringList paths, std::shared_ptr<trelix::FFmpeg> ffmpeg, std::FILE* out);

} // namespace orvane::SelfTest
