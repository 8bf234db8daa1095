#include "Library/LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvane::LibraryFiles {

std::optional<QByteArray> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool writeAtomically(const QString& path, const QByteArray& data, QString* why) {
    QSaveFile file(path);
    const auto fail = [&file, why] {
        if (why != nullptr)
            *why = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (file.write(data) != data.size()) {
        fail();
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit() || fail();
}

bool createFolder(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/transcripts"));
    QDir().mkpath(folder + QStringLiteral("/captions"));
    return QFileInfo(folder).isDir();
}

std::optional<QString> keepAside(const QString& path, Date now) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QString base = path + QStringLiteral(".bad-") +
                         now.toQDateTime().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString candidate =
            attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        const QFileInfo taken(candidate);
        if (taken.exists() || taken.isSymLink())
            continue;
        if (QFile::rename(path, candidate))
            return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orvane::LibraryFiles
