/*
 * Writes the self-test's files in two ways: writeNew refuses a name that is taken, while replace
 * swaps the whole content in one step. Both write through writeAll and report failure as false,
 * after trying to remove the file they had begun.
 */
#include "SelfTest/SelfTestFiles.h"

#include "Platform/Places/Places.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::SelfTestFiles {
namespace {

// A write may take fewer bytes than asked, so the loop goes on from where it stopped, and one
// interrupted by a signal is tried again. Empty data succeeds without a write. The descriptor
// stays open for the caller.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written,
                                  static_cast<std::size_t>(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

QString temporaryPath(const QString& name) {
    return Places::temporary() + QLatin1Char('/') + name;
}

// O_EXCL makes an existing name, even a dangling link, an error. The file removed on failure is
// thus the one created here.
bool writeNew(const QString& path, const QByteArray& data) {
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The result of close counts too, as some file systems report a write error only then.
    const bool ok = writeAll(fd, data);
    const bool closed = ::close(fd) == 0;
    if (ok && closed)
        return true;
    ::unlink(native.constData());
    return false;
}

// The part file lies in the target's own directory because rename cannot cross file systems. Until
// the rename succeeds, the old content stays in place.
bool replace(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    try {
        Places::NewFile file = Places::createUniqueFile(
            target.absolutePath(), QStringLiteral(".") + target.fileName() + QLatin1Char('-'),
            QStringLiteral(".part"));
        const QByteArray native = QFile::encodeName(file.path);
        // Flushed before the rename, so that after a crash the name does not stand for content
        // that had not reached the disk.
        const bool ok = writeAll(file.fd.get(), data) && ::fsync(file.fd.get()) == 0;
        file.fd.reset();
        if (ok && std::rename(native.constData(), QFile::encodeName(path).constData()) == 0)
            return true;
        ::unlink(native.constData());
    } catch (const PlacesError&) {
    }
    return false;
}

} // namespace orvane::SelfTestFiles
