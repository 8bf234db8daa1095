#include "Downloads/DownloadFiles.h"

#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QStringList temporaryRoots() {
    QStringList roots;
    appendForms(roots, QDir::tempPath());
    try {
        appendForms(roots, Places::temporary());
    } catch (const PlacesError&) {
        // No trustworthy private folder: nothing lies in it.
    }
    return roots;
}

QStringList downloadRoots() {
    QStringList roots;
    appendForms(roots, chosenFolder());
    appendForms(roots, DownloadFiles::defaultFolder());
    return roots;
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

namespace {

enum class Scope { knownFolders, recordedDownload };

void discardIn(const QString& path, Scope scope) {
    if (path.isEmpty())
        return;
    const QFileInfo given(QDir::cleanPath(path));
    if (!given.isAbsolute() || (!given.exists() && !given.isSymLink()))
        return;
    // Resolve the folder it lies in, not the file itself: a link is removed
    // as a link, and a linked folder cannot make an outside file look like
    // one of ours.
    const QString parent = QFileInfo(given.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || given.fileName().isEmpty())
        return;
    const QString located = QDir::cleanPath(parent + QLatin1Char('/') + given.fileName());
    // A record names one file. A folder (a video's whole folder, the download
    // folder itself, a path that was replaced) or a device, pipe or socket is
    // never ours to throw away; a link goes as the link.
    const QFileInfo target(located);
    if (!target.isSymLink() && !target.isFile())
        return;
    if (liesInside(located, temporaryRoots()))
        QFile::remove(located);
    else if (scope == Scope::recordedDownload || liesInside(located, downloadRoots()))
        QFile::moveToTrash(located);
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

std::optional<std::int64_t> DownloadFiles::freeBytes() {
    const QStorageInfo volume(folder());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    const qint64 available = volume.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

void DownloadFiles::discard(const QString& path) {
    discardIn(path, Scope::knownFolders);
}

void DownloadFiles::discardRecorded(const QString& path) {
    discardIn(path, Scope::recordedDownload);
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
