/*
 * Saves one file through a fixed sequence: make sure the folder exists, move an unreadable old
 * file aside if one is marked, encode the content, then replace the file atomically. write and
 * ready share the first two steps through prepare. A failure at any step goes through failed,
 * which logs only the first of a run, and succeeded ends the run.
 */
#include "Library/SavedFile.h"

#include "Library/LibraryFiles.h"
#include "Library/Log.h"

#include <exception>
#include <utility>

namespace orvane {

SavedFile::SavedFile(QString folder, QString path)
    : folder_(std::move(folder)), path_(std::move(path)) {}

void SavedFile::keepAsideBeforeWriting(Date when) {
    keepAsideAt_ = when;
}

std::optional<QString> SavedFile::keepAside() {
    if (!keepAsideAt_)
        return std::nullopt;
    std::optional<QString> kept = LibraryFiles::keepAside(path_, *keepAsideAt_);
    // The mark is cleared once the file has moved or when there is nothing at the path. If the
    // move failed and the file is still there, the mark stays, and prepare goes on refusing to
    // write over it.
    if (kept || !LibraryFiles::existsOrIsLink(path_))
        keepAsideAt_.reset();
    return kept;
}

bool SavedFile::write(const std::function<std::string()>& content, QString* why) {
    const auto fail = [this, why](const QString& reason) {
        failed(reason);
        if (why != nullptr)
            *why = reason;
        return false;
    };
    if (const auto problem = prepare())
        return fail(*problem);
    // The content is encoded in full before the file is touched, so an exception here leaves the
    // old file as it was.
    std::string data;
    try {
        data = content();
    } catch (const std::exception& error) {
        return fail(QStringLiteral("it could not be encoded (") + QString::fromUtf8(error.what()) +
                    QLatin1Char(')'));
    }
    QString reason;
    if (!LibraryFiles::writeAtomically(path_, QByteArrayView(data.data(), qsizetype(data.size())),
                                       &reason))
        return fail(reason);
    succeeded();
    return true;
}

std::optional<QString> SavedFile::ready() {
    if (auto problem = prepare()) {
        failed(*problem);
        return problem;
    }
    return std::nullopt;
}

// What stands in the way of writing, or none.
std::optional<QString> SavedFile::prepare() {
    // Cheap when all is there (a look at three folders), and it brings back
    // a folder (with its sub-folders) removed while the application runs.
    if (!LibraryFiles::createFolder(folder_))
        return QStringLiteral("its folder %1 can't be created").arg(folder_);
    if (!keepAsideAt_)
        return std::nullopt;
    keepAside();
    // keepAside returns none both for a failed move and for a missing file; only the remaining
    // mark tells that the move failed.
    if (keepAsideAt_)
        return QStringLiteral("the file that couldn't be read can't be moved aside");
    return std::nullopt;
}

void SavedFile::failed(const QString& reason) {
    if (failing_)
        return;
    failing_ = true;
    Log::error(QStringLiteral("library: cannot save ") + path_ + QStringLiteral(": ") + reason);
}

void SavedFile::succeeded() {
    // Logs only when a failure was reported before, so ordinary saves stay silent.
    if (!failing_)
        return;
    failing_ = false;
    Log::info(QStringLiteral("library: saved ") + path_ + QStringLiteral(" again"));
}

} // namespace orvane
