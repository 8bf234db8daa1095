#include "Downloads/DownloadFiles.h"

#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>
#include <array>

namespace orvane {

namespace {

const QString downloadFolderKey = QStringLiteral("downloadFolder");

// The preference as a clean absolute path; not created.
QString chosenFolder() {
    const QString stored = Defaults::standard().get<QString>(downloadFolderKey, QString());
    if (stored.isEmpty())
        return DownloadFiles::defaultFolder();
    return QDir::cleanPath(QDir(stored).absolutePath());
}

// A folder as given and with its links resolved (when it exists).
void appendForms(QStringList& roots, const QString& folder) {
    if (folder.isEmpty())
        return;
    roots.append(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty())
        roots.append(resolved);
}

QStringList privateTemporaryRoots() {
    QStringList roots;
    try {
        appendForms(roots, Places::temporary());
    } catch (const PlacesError&) {
        // No trustworthy private folder: nothing lies in it.
    }
    return roots;
}

QStringList temporaryRoots() {
    QStringList roots;
    appendForms(roots, QDir::tempPath());
    roots.append(privateTemporaryRoots());
    return roots;
}

QStringList downloadRoots() {
    QStringList roots;
    appendForms(roots, chosenFolder());
    appendForms(roots, DownloadFiles::defaultFolder());
    return roots;
}

// Qt 6.4 puts the Trash's "files" and "info" folders into the working
// folder when the data folder it lives under is missing: it is made first.
bool moveToTrash(const QString& path) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    return QFile::moveToTrash(path);
}

// Whole path components: "/tmp" holds "/tmp/a" but not "/tmpdata/a".
bool liesInside(const QString& path, const QStringList& roots) {
    for (const QString& root : roots) {
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.size() > prefix.size() && path.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QString DownloadFiles::defaultFolder() {
    return QDir::cleanPath(Places::movies() + QStringLiteral("/Orvane"));
}

QString DownloadFiles::folder() {
    const QString path = chosenFolder();
    QDir().mkpath(path);
    return path;
}

QString DownloadFiles::folderPath() {
    return chosenFolder();
}

namespace {

bool isGone(const QString& path) {
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// The path with the folder it lies in resolved, not the file itself: a link
// is removed as a link, and a linked folder cannot make an outside file look
// like one of ours. None for a relative or missing path.
std::optional<QString> located(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo given(QDir::cleanPath(path));
    if (!given.isAbsolute() || isGone(given.filePath()))
        return std::nullopt;
    const QString parent = QFileInfo(given.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || given.fileName().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(parent + QLatin1Char('/') + given.fileName());
}

// Our own name for a video's download, as the names unit makes it.
bool hasOurName(const QString& path, const QString& id) {
    return !id.isEmpty() &&
           QFileInfo(path).fileName().endsWith(QStringLiteral(" [") + id + QStringLiteral("].mp4"));
}

// A recorded download is ours to remove when it carries our name for the
// video or lies in a download folder or our private temporary folder; a
// record naming any other file (the shared /tmp included) is outside input.
bool isRecordedOurs(const QString& path, const QString& id) {
    return hasOurName(path, id) || liesInside(path, downloadRoots()) ||
           liesInside(path, privateTemporaryRoots());
}

// Deletes a temporary file, moves any other to the Trash, once the caller
// has decided that the file is ours to remove.
void discardLocated(const QString& path) {
    // A record names one file. A folder (a video's whole folder, the download
    // folder itself, a path that was replaced) or a device, pipe or socket is
    // never ours to throw away; a link goes as the link.
    const QFileInfo target(path);
    if (!target.isSymLink() && !target.isFile())
        return;
    if (liesInside(path, temporaryRoots()))
        QFile::remove(path);
    else
        moveToTrash(path);
}

std::uint64_t bigEndian(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Box types are four ASCII letters, digits or blanks; any other byte (or a
// multi-byte character) marks a file that is not a box sequence at all.
bool isBoxType(const char* bytes) {
    for (int i = 0; i < 4; ++i) {
        const char c = bytes[i];
        const bool fits =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> DownloadFiles::freeBytes(const QString& folder) {
    // A folder that is not there yet is made on the volume of the nearest
    // parent that is.
    QFileInfo existing(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!existing.exists() && !existing.isRoot())
        existing.setFile(existing.absolutePath());
    const QStorageInfo volume(existing.absoluteFilePath());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    const qint64 available = volume.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

void DownloadFiles::discard(const QString& path) {
    const std::optional<QString> file = located(path);
    if (file && (liesInside(*file, temporaryRoots()) || liesInside(*file, downloadRoots())))
        discardLocated(*file);
}

bool DownloadFiles::isOurs(const QString& path, const QString& id) {
    const std::optional<QString> file = located(path);
    return file && isRecordedOurs(*file, id);
}

bool DownloadFiles::discardRecorded(const QString& path, const QString& id) {
    const std::optional<QString> file = located(path);
    if (!file)
        return isGone(path);
    if (isRecordedOurs(*file, id))
        discardLocated(*file);
    return isGone(*file);
}

std::optional<DownloadFiles::Disposal> DownloadFiles::disposalOf(const QString& path,
                                                                 const QString& id) {
    const std::optional<QString> file = located(path);
    if (!file || !isRecordedOurs(*file, id))
        return std::nullopt;
    const QFileInfo target(*file);
    if (!target.isSymLink() && !target.isFile())
        return std::nullopt;
    return Disposal{*file, liesInside(*file, temporaryRoots())};
}

void DownloadFiles::dispose(const Disposal& disposal) {
    if (disposal.remove)
        QFile::remove(disposal.path);
    else
        moveToTrash(disposal.path);
}

bool DownloadFiles::isIntact(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    if (length <= 16)
        return false;
    const auto end = static_cast<std::uint64_t>(length);
    bool hasMovie = false;
    bool hasData = false;
    std::uint64_t offset = 0;
    while (offset < end) {
        std::array<char, 16> header{};
        if (!file.seek(static_cast<qint64>(offset)))
            return false;
        const qint64 got = file.read(header.data(), header.size());
        if (got < 8)
            return false;
        std::uint64_t size = bigEndian(header.data(), 4);
        if (!isBoxType(header.data() + 4))
            return false;
        if (size == 1) {
            if (got < 16)
                return false;
            size = bigEndian(header.data() + 8, 8);
        } else if (size == 0) {
            size = end - offset;
        }
        if (size < 8 || size > end - offset)
            return false;
        const QByteArray type(header.data() + 4, 4);
        hasMovie = hasMovie || type == "moov";
        hasData = hasData || type == "mdat";
        offset += size;
    }
    return hasMovie && hasData;
}

} // namespace orvane
