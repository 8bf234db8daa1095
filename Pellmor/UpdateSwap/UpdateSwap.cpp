#include "UpdateSwap.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <stdio.h>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::pellmor::UpdateSwap {
namespace {

std::optional<pid_t> parsePid(const QString& text) {
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() &&
        (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    long long value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > static_cast<long long>(std::numeric_limits<pid_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<pid_t>::max() || value < std::numeric_limits<pid_t>::min())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool isRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void complain(const QString& message) {
    const QByteArray line = QStringLiteral("apply-update: %1\n").arg(message).toLocal8Bit();
    ::fputs(line.constData(), stderr);
}

// Starts the installed copy of the executable the environment names,
// detached; nothing when none is named.
void relaunch(const QString& installed) {
    const QByteArray relative = qgetenv("PELLMOR_RELAUNCH");
    if (relative.isEmpty() || relative.startsWith('/') || relative.contains(".."))
        return;
    const std::string path = (QFile::encodeName(installed) + '/' + relative).toStdString();
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    std::string name = path;
    char* argv[] = {name.data(), nullptr};
    pid_t child = -1;
    ::unsetenv("PELLMOR_RELAUNCH");
    posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

} // namespace

std::optional<Arguments> Arguments::parse(const QStringList& arguments) {
    if (arguments.size() < 2)
        return std::nullopt;
    std::optional<pid_t> pid;
    std::optional<QString> staged, installed;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& flag = arguments[i];
        if (flag == QLatin1String("--pid"))
            pid = parsePid(arguments[i + 1]);
        else if (flag == QLatin1String("--staged"))
            staged = arguments[i + 1];
        else if (flag == QLatin1String("--installed"))
            installed = arguments[i + 1];
    }
    if (!pid || !staged || !installed)
        return std::nullopt;
    return Arguments{*pid, QDir::cleanPath(QDir::current().absoluteFilePath(*staged)),
                     QDir::cleanPath(QDir::current().absoluteFilePath(*installed))};
}

bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!isRunning(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !isRunning(pid);
}

void replace(const QString& installed, const QString& staged) {
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(installed);
    // One exchange: at no moment is there no bundle at the installed path.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        throw std::runtime_error(std::strerror(errno));
    // The previous bundle now lies at the staged path.
    QDir(staged).removeRecursively();
}

int run(const QStringList& arguments, std::chrono::milliseconds timeout) {
    const auto parsed = Arguments::parse(arguments);
    if (!parsed) {
        complain(QStringLiteral("missing arguments"));
        return 2;
    }
    if (!waitForExit(parsed->pid, timeout)) {
        QDir(parsed->staged).removeRecursively();
        complain(QStringLiteral("the app is still running; update abandoned"));
        return 1;
    }
    int status = 0;
    try {
        replace(parsed->installed, parsed->staged);
    } catch (const std::exception& error) {
        complain(QString::fromLocal8Bit(error.what()));
        status = 1;
    }
    relaunch(parsed->installed);
    return status;
}

} // namespace orvane::pellmor::UpdateSwap
