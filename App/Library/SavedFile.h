// One of the library's JSON files as the write queue sees it. Each write
// recreates the library folder when it has gone (removed while the
// application runs), keeps a file that could not be loaded out of the way
// before it is first replaced, and reports a failing write once, not once per
// save, until a write succeeds again.
//
// Used on one thread at a time (the library's write queue).
#pragma once

#include "Platform/Core/Date.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

class SavedFile {
public:
    // folder: what to recreate (with the library's sub-folders) when missing.
    SavedFile(QString folder, QString path);

    // The file on disk is not to be lost: before the next write replaces it,
    // it is renamed to "<path>.bad-<stamp of when>". Called while loading.
    void keepAsideBeforeWriting(Date when);
    bool keepsAside() const { return keepAsideAt_.has_value(); }
    // Moves the file that failed to load aside now; its new path, or none
    // when it could not be moved (it then stays where it is, and no write
    // replaces it). Nothing to move gives none too.
    std::optional<QString> keepAside();

    // Writes what content gives, atomically. False when nothing was written:
    // the folder cannot be made, the kept file cannot be moved, content
    // throws or the disk refuses; the old file then stays as it was, and
    // why, when given, says what failed in words for the user.
    bool write(const std::function<std::string()>& content, QString* why = nullptr);
    // What stands in the way of writing beside the file (its folder made
    // again, the file that failed to load moved aside), or none.
    std::optional<QString> ready();
    // A failed write of something kept beside the file, logged like one of
    // the file itself.
    void failed(const QString& reason);
    void succeeded();

    const QString& path() const { return path_; }

private:
    std::optional<QString> prepare();

    QString folder_;
    QString path_;
    std::optional<Date> keepAsideAt_;
    bool failing_ = false;
};

} // namespace orvane
