// The self-test's own files (its test page, snapshot and media under fixed
// names) in the run's private temporary folder: a fixed name is created new
// with O_EXCL|O_NOFOLLOW and mode 0600, so a file or link planted under it
// is never followed or overwritten; a file that must replace an older one is
// written under a unique name and renamed over it.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane::SelfTestFiles {

// The private temporary folder followed by name.
QString temporaryPath(const QString& name);
// Creates path new and writes data; false when it exists (also as a link)
// or cannot be written, and then nothing is left of a partial write.
bool writeNew(const QString& path, const QByteArray& data);
// Writes data to a new file beside path and renames it onto path; false on
// failure, with path as it was.
bool replace(const QString& path, const QByteArray& data);

} // namespace orvane::SelfTestFiles
