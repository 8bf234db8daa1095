#include "Library/LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString reasonFor(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("your disk quota is used up");
    case EFBIG:
        return QStringLiteral("the file is too large for the disk");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("Orvane isn't allowed to write to its folder");
    case EIO:
        return QStringLiteral("the disk reported an error");
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(error));
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return text;
    }
    }
}

namespace {

// Writes all of data to fd; the errno of the failure, else 0.
int writeAll(int fd, QByteArrayView data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, std::size_t(data.size() - done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (wrote == 0)
            return ENOSPC; // a regular file that takes nothing more is full
        done += wrote;
    }
    return 0;
}

} // namespace

QString leftoverPrefix(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".partial-");
}

void removeLeftovers(const QString& path) {
    const QFileInfo prefix(leftoverPrefix(path));
    const QDir folder = prefix.absoluteDir();
    for (const QString& name :
         folder.entryList({prefix.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

bool writeAtomically(const QString& path, QByteArrayView data, QString* why) {
    // By hand rather than through QSaveFile: a disk that fills part-way
    // must say so, where QSaveFile's buffered write only knows "Unknown
    // error".
    const auto fail = [why](int error) {
        if (why != nullptr)
            *why = reasonFor(error);
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const mode_t mode = ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? existing.st_mode & 07777
                            : 0644;
    // A file without a name until it is complete, so that a crash while
    // writing leaves nothing behind; where the file system cannot, a new
    // named one. Either way a new file (nothing is written through a link),
    // and the rename then replaces the name itself, a link included.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool unnamed = fd >= 0;
    QByteArray temporary = QFile::encodeName(leftoverPrefix(path)) + "XXXXXX";
    if (!unnamed)
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    int error = unnamed || ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (error == 0)
        error = writeAll(fd, data);
    // On disk before it takes the name, so that a power cut leaves the old
    // file or the new one, never an empty one.
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    bool named = !unnamed;
    if (error == 0 && unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; attempt < 100 && !named; ++attempt) {
            temporary = QFile::encodeName(leftoverPrefix(path)) +
                        QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno != EEXIST) {
                error = errno;
                break;
            }
        }
        if (!named && error == 0)
            error = EEXIST;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        if (named)
            ::unlink(temporary.constData());
        return fail(error);
    }
    return true;
}

bool createFolder(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/transcripts"));
    QDir().mkpath(folder + QStringLiteral("/captions"));
    return QFileInfo(folder).isDir();
}

bool existsOrIsLink(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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
