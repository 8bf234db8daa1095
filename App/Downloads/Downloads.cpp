#include "Downloads/Downloads.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace orvane {

namespace {

const QString downloadFolderKey = QStringLiteral("downloadFolder");

// The preference as a clean absolute path; not created.
QString chosenFolder() {
    const QString stored = Defaults::standard().get<QString>(downloadFolderKey, QString());
    if (stored.isEmpty())
        return Downloads::defaultFolder();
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
    appendForms(roots, Downloads::defaultFolder());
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

QString Downloads::defaultFolder() {
    return QDir::cleanPath(Places::movies() + QStringLiteral("/Orvane"));
}

QString Downloads::folder() {
    const QString path = chosenFolder();
    QDir().mkpath(path);
    return path;
}

void Downloads::discard(const QString& path) {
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
    else if (liesInside(located, downloadRoots()))
        QFile::moveToTrash(located);
}

std::optional<QString> Downloads::localFile(const Library& library, const QString& id) {
    const auto found = library.entries().constFind(id);
    if (found == library.entries().cend() || !found->download)
        return std::nullopt;
    const QString& path = found->download->path;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace orvane
