/*
 * Resolves the user's folders through Qt's standard locations and the bundle's folders from the
 * environment or the running executable. Private folders and new files go through POSIX calls
 * instead, because ownership, mode and exclusive creation matter there; their failures end in
 * PlacesError. temporary relies on ensurePrivateDirectory and remembers its folder for the
 * process, while bundleRoot is worked out again on each call and the other bundle paths build on
 * it.
 */
#include "Platform/Places/Places.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::Places {
namespace {

QString created(const QString& path) {
    QDir().mkpath(path);
    return path;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString& message) {
    throw PlacesError(message.toStdString());
}

} // namespace

QString applicationSupport() {
    return created(applicationSupportPath());
}

QString applicationSupportPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orvane");
}

QString configuration() {
    return created(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/Orvane"));
}

QString movies() {
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

void ensurePrivateDirectory(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat does not follow a symlink, so a link at path is seen as a link and refused by the
    // directory test below, even when it points to a folder.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            fail(QStringLiteral("Cannot inspect %1: %2").arg(path, errnoText()));
        const QString parent = QFileInfo(path).absolutePath();
        QDir().mkpath(parent);
        // EEXIST is accepted because another process may create the folder between the two calls.
        // The second lstat then describes whatever is there now, and it must pass the same checks
        // as a folder found at first.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            fail(QStringLiteral("Cannot create %1: %2").arg(path, errnoText()));
        if (::lstat(native.constData(), &info) != 0)
            fail(QStringLiteral("Cannot inspect %1: %2").arg(path, errnoText()));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        fail(QStringLiteral("%1 is not a folder of this user").arg(path));
    // Reached only once the owner is known to be this user. A folder with mode 0755 is changed to
    // 0700; one already at 0700 is left alone.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("Cannot make %1 private: %2").arg(path, errnoText()));
}

QString temporary() {
    // The lock covers both the lookup and the creation, so threads that ask at once get one
    // folder. The name is stored only after creation succeeded: a throw leaves the old state and
    // the next call tries again. A remembered folder that has since been deleted is made anew.
    static std::mutex lock;
    static QString folder;
    const std::lock_guard guard(lock);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    // On disk, not in the runtime folder: downloads stage whole tracks here,
    // and $XDG_RUNTIME_DIR is a small tmpfs in memory.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString candidate = cache + QStringLiteral("/Orvane/tmp");
        ensurePrivateDirectory(candidate);
        folder = candidate;
        return folder;
    }
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray pattern = base + "/orvane-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        fail(QStringLiteral("Cannot create a private temporary folder: %1").arg(errnoText()));
    folder = QFile::decodeName(pattern);
    return folder;
}

NewFile createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix) {
    // Only a name already taken leads to another attempt; any other error, such as a missing
    // folder, would recur and is thrown at once. A 64-bit number in base 36 has at most 13 digits,
    // so names stay short and clashes are rare.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            prefix + QString::number(QRandomGenerator::system()->generate64(), 36) + suffix;
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return NewFile{UniqueFd(fd), path};
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot create a file in %1: %2").arg(folder, errnoText()));
    }
    fail(QStringLiteral("Cannot find a free file name in %1").arg(folder));
}

QString bundleRoot() {
    const QByteArray overridden = qgetenv("ORVANE_BUNDLE_DIR");
    if (!overridden.isEmpty())
        return QDir(QString::fromLocal8Bit(overridden)).absolutePath();
    // Looks in the executable's folder and up to three above it: for /opt/a/bin/app that is
    // /opt/a/bin, /opt/a, /opt and /.
    QDir dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir();
    for (int depth = 0; depth < 4; ++depth) {
        if (dir.exists(QStringLiteral("Info.json")))
            return dir.absolutePath();
        if (!dir.cdUp())
            break;
    }
    return {};
}

// An empty root stays empty here, since appending to it would name /Resources at the top of the
// file system.
QString bundleResources() {
    const QString root = bundleRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Resources");
}

QString bundleEngine() {
    const QString root = bundleRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Resources/engine");
}

QString bundleServiceFolder() {
    const QString root = bundleRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/libexec/TrelixService");
}

} // namespace orvane::Places
