#include "SelfTest/SelfTestRoot.h"

#include "Posix/TreeRemoval.h"
#include "Posix/UniqueFd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::SelfTestRoot {
namespace {

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder of this user's own, mode 0700, made when missing. Never through a
// link: a planted one fails the check.
bool privateFolder(const QString& path, QString& error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        QDir().mkpath(QDir(path).absoluteFilePath(QStringLiteral("..")));
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            error = QStringLiteral("Cannot create %1: %2").arg(path, errnoText());
            return false;
        }
        if (::lstat(native.constData(), &info) != 0) {
            error = QStringLiteral("Cannot inspect %1: %2").arg(path, errnoText());
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        error = QStringLiteral("Cannot make %1 private: %2").arg(path, errnoText());
        return false;
    }
    return true;
}

bool makeInside(const QString& root, const QString& name, QString& error) {
    const QString path = root + QLatin1Char('/') + name;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        error = QStringLiteral("Cannot create %1: %2").arg(path, errnoText());
        return false;
    }
    return true;
}

std::optional<QString> nonEmpty(const EnvironmentLookup& environment, const char* name) {
    std::optional<QString> value = environment(QString::fromLatin1(name));
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// The folder the user's own private temporary folder lies in, found without
// Places::temporary(), which keeps its first answer for the process.
std::optional<QString> userCache(const EnvironmentLookup& environment) {
    if (std::optional<QString> cache = nonEmpty(environment, "XDG_CACHE_HOME"))
        return cache;
    if (std::optional<QString> home = nonEmpty(environment, "HOME"))
        return *home + QStringLiteral("/.cache");
    return std::nullopt;
}

constexpr const char* rootPrefix = "selftest-";

// Holds root for the rest of the process: the descriptor is never closed
// (and not inherited), so the lock ends exactly when this run does.
bool holdForThisRun(const QString& root, QString& error) {
    const int fd = ::open(QFile::encodeName(root).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = QStringLiteral("Cannot lock %1: %2").arg(root, errnoText());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return true;
}

// Removes the roots of earlier runs in base that no running self-test
// holds, so at most the latest run's files stay behind for a look.
void removeFinishedRoots(const QString& base, const QString& keep) {
    const posix::UniqueFd folder(::open(QFile::encodeName(base).constData(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(::dup(folder.get())), ::closedir);
    if (!listing)
        return;
    std::vector<std::string> finished;
    const std::string kept = QFile::encodeName(keep.section(QLatin1Char('/'), -1)).toStdString();
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name.rfind(rootPrefix, 0) != 0 || name == kept)
            continue;
        const posix::UniqueFd root(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Held by a run still going: leave it. The probe's lock ends with
        // its descriptor, before the removal below.
        if (root && ::flock(root.get(), LOCK_EX | LOCK_NB) == 0)
            finished.push_back(name);
    }
    for (const std::string& name : finished)
        posix::removeTreeAt(folder.get(), name);
}

} // namespace

SetEnvironment processSetEnvironment() {
    return [](const QString& name, const QString& value) {
        ::setenv(name.toLocal8Bit().constData(), QFile::encodeName(value).constData(), 1);
    };
}

bool requested(const QStringList& arguments, const EnvironmentLookup& environment) {
    const std::optional<StartRequest> request = startRequests::first(arguments, environment);
    return request && request->mode == StartMode::selfTest;
}

std::optional<QString> prepare(const EnvironmentLookup& environment, const SetEnvironment& set,
                               QString* error) {
    QString reason;
    const auto failed = [&]() -> std::optional<QString> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const std::optional<QString> cache = userCache(environment);
    if (!cache) {
        reason = QStringLiteral("Neither XDG_CACHE_HOME nor HOME is set");
        return failed();
    }
    const QString base = QDir::cleanPath(*cache + QStringLiteral("/Orvane/tmp"));
    QDir().mkpath(QDir::cleanPath(*cache + QStringLiteral("/Orvane")));
    if (!privateFolder(base, reason))
        return failed();
    QByteArray pattern =
        QFile::encodeName(base + QLatin1Char('/') + QLatin1String(rootPrefix) + "XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason = QStringLiteral("Cannot create the self-test folder: %1").arg(errnoText());
        return failed();
    }
    const QString root = QFile::decodeName(pattern);
    if (!holdForThisRun(root, reason))
        return failed();
    removeFinishedRoots(base, root);
    for (const char* name : {"data", "config", "cache", "state", "tmp", "Videos"})
        if (!makeInside(root, QString::fromLatin1(name), reason))
            return failed();

    // Qt finds the Movies folder through the configuration's user-dirs file;
    // without one it would fall back to ~/Videos, outside the root.
    QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        reason = QStringLiteral("Cannot write %1").arg(dirs.fileName());
        return failed();
    }
    dirs.write(QStringLiteral("XDG_VIDEOS_DIR=\"%1/Videos\"\n").arg(root).toUtf8());
    dirs.close();

    set(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    set(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    set(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    set(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    set(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    // The sync tests bring their own folder; any other run must not touch
    // the user's synced folder.
    const bool syncTest = environment(QStringLiteral("ORVANE_TEST_SYNC")) == QStringLiteral("1") &&
                          nonEmpty(environment, "ORVANE_SYNC_DIR").has_value();
    if (!syncTest)
        set(QStringLiteral("ORVANE_SYNC_DIR"), root + QStringLiteral("/no-sync-folder"));
    return root;
}

QString logLine(const QString& root) {
    return QStringLiteral("self-test data: ") + root;
}

} // namespace orvane::SelfTestRoot
