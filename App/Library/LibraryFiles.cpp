#include "Library/LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvane::LibraryFiles {

std::optional<QByteArray> read(const QString& path, qsizetype spare) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read into a buffer of the file's size and the spare room, so that the
    // content is never copied to make that room.
    const qsizetype expected = qsizetype(file.size());
    QByteArray data;
    data.reserve(expected + spare);
    data.resize(expected);
    const qint64 got = file.read(data.data(), expected);
    if (got < 0)
        return std::nullopt;
    data.resize(qsizetype(got));
    if (!file.atEnd())
        data += file.readAll(); // it grew while being read
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool writeAtomically(const QString& path, QByteArrayView data, QString* why) {
    QSaveFile file(path);
    const auto fail = [&file, why] {
        if (why != nullptr)
            *why = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (file.write(data.data(), data.size()) != data.size()) {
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
