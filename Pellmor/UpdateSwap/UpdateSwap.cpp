/*
 * Takes a swap from its command line to the reopened application. run() parses the paths, takes
 * over the lock and wait descriptors from the environment, waits for the process to end, exchanges
 * the two bundles, deletes what then lies at the staged path and relaunches. The order matters:
 * nothing is renamed before the wait succeeds, and the lock descriptor is held across every later
 * step. A failed exchange still relaunches; bad arguments or a wait that fails do not.
 */
#include "UpdateSwap.h"

#include "Posix/TreeRemoval.h"
#include "Posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace orvane::pellmor::UpdateSwap {
namespace {

// Takes an optional sign and ASCII digits only, so a bare "-", an empty text or surrounding spaces
// give none.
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
        // Checked at each digit, so value cannot overflow however long the text is. The extra 1
        // lets -2147483648 through; a positive 2147483648 also passes here and is refused by the
        // range check after the loop.
        if (value > static_cast<long long>(std::numeric_limits<pid_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<pid_t>::max() || value < std::numeric_limits<pid_t>::min())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

posix::UniqueFd pidfdOf(pid_t pid) {
    // On failure the syscall returns -1, which makes the descriptor invalid, and waitForExit()
    // reads the reason from errno.
    return posix::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// The descriptor the installer passed under variable, taken over (the
// variable goes, the descriptor closes on exec, so the application opened
// again inherits neither); invalid when none was passed.
posix::UniqueFd inheritedDescriptor(const char* variable) {
    const QByteArray text = qgetenv(variable);
    ::unsetenv(variable);
    bool ok = false;
    const int fd = text.toInt(&ok);
    // Setting the flag doubles as a test that the number names an open descriptor: fcntl fails on
    // a closed one. An unset variable reads as empty text, which fails the conversion.
    if (!ok || fd < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return {};
    return posix::UniqueFd(fd);
}

// The staged copy's lock: the one inherited from the installer, else taken
// here (a helper started by hand). Held until the helper ends.
posix::UniqueFd lockStaged(const QString& staged) {
    if (posix::UniqueFd inherited = inheritedDescriptor(lockFdVariable))
        return inherited;
    // O_NOFOLLOW with O_DIRECTORY refuses a staged path that is itself a symbolic link or not a
    // directory.
    posix::UniqueFd fd(::open(QFile::encodeName(staged).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return fd;
}

void removeBundle(const QString& path) {
    posix::removeTree(QFile::encodeName(path).toStdString());
}

void complain(const QString& message) {
    const QByteArray line = QStringLiteral("apply-update: %1\n").arg(message).toLocal8Bit();
    ::fputs(line.constData(), stderr);
}

// Starts the installed copy of the executable the environment names,
// detached; nothing when none is named.
void relaunch(const QString& installed) {
    const QByteArray relative = qgetenv("PELLMOR_RELAUNCH");
    // The name has to stay inside the bundle. The test is for the two dots anywhere, so "bin/a..b"
    // is refused as well as "../a".
    if (relative.isEmpty() || relative.startsWith('/') || relative.contains(".."))
        return;
    const std::string path = (QFile::encodeName(installed) + '/' + relative).toStdString();
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the application from the helper's terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    // argv wants writable characters, hence a copy of path.
    std::string name = path;
    char* argv[] = {name.data(), nullptr};
    pid_t child = -1;
    ::unsetenv("PELLMOR_RELAUNCH");
    // environ is read after the variables were unset, so the application inherits the rest of the
    // environment without them.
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
    // Steps by one, so values are looked at as flags too, and stops before the last argument,
    // which has no value after it. A repeated flag overrides the earlier one: a second, malformed
    // --pid turns a good one into none.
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
    // Relative paths count from the working directory: in /opt, "new/../app/" becomes "/opt/app".
    return Arguments{*pid, QDir::cleanPath(QDir::current().absoluteFilePath(*staged)),
                     QDir::cleanPath(QDir::current().absoluteFilePath(*installed))};
}

// A waitFd passed in stays the caller's to close; one opened here closes on return. False covers a
// failed wait as well as a timeout.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int waitFd) {
    posix::UniqueFd own;
    if (waitFd < 0) {
        own = pidfdOf(pid);
        if (!own)
            return errno == ESRCH; // no such process: it has gone
        waitFd = own.get();
    }
    // A pidfd turns readable when its process exits, zombie or not.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out afresh each round, so interrupting signals do not lengthen the wait. Below, a
        // passed deadline is clamped to 0, because poll takes a negative timeout as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{waitFd, POLLIN, 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// Does the exchange only; run() removes the old bundle afterwards. Both paths must exist and lie
// on the same file system, or the rename fails and neither changes.
void replace(const QString& installed, const QString& staged) {
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(installed);
    // One exchange: at no moment is there no bundle at the installed path.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        throw std::runtime_error(std::strerror(errno));
}

int run(const QStringList& arguments, std::chrono::milliseconds timeout,
        const StepObserver& reached) {
    const auto parsed = Arguments::parse(arguments);
    if (!parsed) {
        complain(QStringLiteral("missing arguments"));
        return 2;
    }
    const posix::UniqueFd lock = lockStaged(parsed->staged);
    const posix::UniqueFd application = inheritedDescriptor(waitFdVariable);
    // The staged copy is dropped here because it was never installed; the installed bundle is
    // untouched.
    if (!waitForExit(parsed->pid, timeout, application ? application.get() : -1)) {
        removeBundle(parsed->staged);
        complain(QStringLiteral("the app is still running; update abandoned"));
        return 1;
    }
    if (reached)
        reached(Step::waited);
    int status = 0;
    // When replace() throws, the removal is skipped and the staged copy stays where it is.
    try {
        replace(parsed->installed, parsed->staged);
        if (reached)
            reached(Step::exchanged);
        // The previous bundle now lies at the staged path.
        removeBundle(parsed->staged);
    } catch (const std::exception& error) {
        complain(QString::fromLocal8Bit(error.what()));
        status = 1;
    }
    // Opens the new bundle after an exchange, the old one when the exchange failed.
    relaunch(parsed->installed);
    return status;
}

} // namespace orvane::pellmor::UpdateSwap
