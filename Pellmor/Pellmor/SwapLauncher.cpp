/*
 * Starts a process that outlives the application and exchanges its bundle, in one of two ways.
 * startBuiltIn runs script through /bin/sh with the list from builtInArguments, while launchHelper
 * runs a private copy of a given executable with named options and up to two inherited
 * descriptors. Both go through spawn, which sets up the session, signals, descriptors and
 * environment, and both pass the executable to reopen in relaunchVariable. A returned id means
 * that the process started, not that the swap succeeded.
 */
#include "SwapLauncher.h"

#include "PellmorStrings.h"
#include "Platform/Places/Places.h"
#include "StagedCopyLock.h"
#include "UpdateSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvane::pellmor::SwapLauncher {
namespace {

// Owns the two spawn objects so that they are also destroyed when spawn leaves by an exception.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

using Variables = std::vector<std::pair<std::string, std::string>>;

// The current environment with each variable set to its value (or removed
// when the value is empty).
std::vector<std::string> environmentWith(const Variables& variables) {
    std::vector<std::string> out;
    const auto named = [&variables](std::string_view entry) {
        for (const auto& [name, value] : variables)
            if (entry.substr(0, name.size() + 1) == name + "=")
                return true;
        return false;
    };
    // Old entries of the named variables are left out before the new ones are appended, so the
    // child does not see two values for one name.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!named(*entry))
            out.emplace_back(*entry);
    for (const auto& [name, value] : variables)
        if (!value.empty())
            out.push_back(name + "=" + value);
    return out;
}

// A descriptor the child gets under a fixed number.
struct Inherited {
    int fd;
    int number;
};

// Starts program with its path as argv[0] and throws the system's message on failure. Without
// quietStreams the child keeps the application's standard streams.
pid_t spawn(const QString& program, const QStringList& arguments, const Variables& variables,
            bool quietStreams, const std::vector<Inherited>& inherited = {}) {
    SpawnAttributes spawnSetup;
    // A session of its own: the swap outlives the application and its terminal.
    posix_spawnattr_setflags(&spawnSetup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals survive an exec, so the mask is emptied and these three
    // dispositions are reset; otherwise the child would inherit whatever the application had set.
    posix_spawnattr_setsigmask(&spawnSetup.attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&spawnSetup.attributes, &defaults);
    if (quietStreams)
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&spawnSetup.actions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0);
    for (const Inherited& passed : inherited)
        posix_spawn_file_actions_adddup2(&spawnSetup.actions, passed.fd, passed.number);

    const std::string path = QFile::encodeName(program).toStdString();
    std::vector<std::string> argvText{path};
    for (const QString& argument : arguments)
        argvText.push_back(QFile::encodeName(argument).toStdString());
    // These pointers refer into argvText, which must be complete by now and stay unchanged until
    // the spawn, since growing it could move the strings. The same holds for envp and envText.
    std::vector<char*> argv;
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = environmentWith(variables);
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    pid_t child = -1;
    const int error = posix_spawn(&child, path.c_str(), &spawnSetup.actions, &spawnSetup.attributes,
                                  argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (error != 0)
        throw std::runtime_error(std::strerror(error));
    return child;
}

} // namespace

// Waits by probing the pid every tenth of a second, so a limit of 6000 is about ten minutes. If
// the process is still there, the staged copy is deleted and nothing is reopened. Otherwise
// Foo.app is renamed to Foo.pellmor-old-N.app, N being the shell's pid, and the staged copy takes
// its name; if that second rename fails, the old bundle is moved back. The relaunch follows a
// failed exchange too, so the user gets the previous version again.
QString script() {
    // "mv -T" renames onto the exact path and never moves into a folder that
    // happens to be there.
    return QStringLiteral(R"SH(pid=$1
staged=$2
installed=$3
relaunch=$4
limit=$5
case $installed in
  *.app) old=${installed%.app} ;;
  *) old=$installed ;;
esac
old="$old.pellmor-old-$$.app"
rounds=0
while kill -0 "$pid" 2>/dev/null && [ "$rounds" -lt "$limit" ]; do
  sleep 0.1
  rounds=$((rounds + 1))
done
if kill -0 "$pid" 2>/dev/null; then
  rm -rf -- "$staged"
  exit 1
fi
if mv -T -- "$installed" "$old"; then
  if mv -T -- "$staged" "$installed"; then
    rm -rf -- "$old"
  else
    mv -T -- "$old" "$installed"
    rm -rf -- "$staged"
  fi
else
  rm -rf -- "$staged"
fi
if [ "$relaunch" = 1 ] && [ -n "$PELLMOR_RELAUNCH" ]; then
  executable="$installed/$PELLMOR_RELAUNCH"
  unset PELLMOR_RELAUNCH
  (cd / && exec "$executable" </dev/null >/dev/null 2>&1 &)
fi
exit 0
)SH");
}

QStringList builtInArguments(pid_t pid, const QString& staged, const QString& installed,
                             bool relaunch, int limit) {
    // The word after the script becomes $0 in the shell, which makes pid $1, matching the order in
    // which the script reads its values.
    return {QStringLiteral("-c"),
            script(),
            QStringLiteral("pellmor-swap"),
            QString::number(pid),
            staged,
            installed,
            relaunch ? QStringLiteral("1") : QStringLiteral("0"),
            QString::number(limit)};
}

// An empty path yields an empty value, which environmentWith treats as removal; the script then
// finds the variable unset and skips the relaunch.
Variables relaunchVariables(const QString& relaunchExecutable) {
    return {{relaunchVariable, QFile::encodeName(relaunchExecutable).toStdString()}};
}

pid_t startBuiltIn(const QStringList& arguments, const QString& relaunchExecutable) {
    return spawn(QStringLiteral("/bin/sh"), arguments, relaunchVariables(relaunchExecutable), true);
}

pid_t launchHelper(const QString& helper, const QStringList& arguments, pid_t pid,
                   const QString& staged, const QString& installed,
                   const QString& relaunchExecutable) {
    const QFileInfo info(helper);
    if (!info.isFile() || !info.isExecutable())
        throw std::runtime_error(
            localized("the updater helper is missing from this build",
                      "Reason inside \"Couldn't replace the installed app: %@\".")
                .toStdString());
    // A private copy: the swap replaces the bundle the helper lies in.
    const QString folder = Places::temporary() + QStringLiteral("/pellmor-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The folder has to exist before the copy, as QFile::copy does not create it. Its random name
    // keeps runs apart, and QFile::copy refuses to overwrite an existing file.
    Places::ensurePrivateDirectory(folder);
    const QString copy = folder + QLatin1Char('/') + info.fileName();
    if (!QFile::copy(helper, copy))
        throw std::runtime_error(QStringLiteral("cannot copy the updater helper").toStdString());
    QFile::setPermissions(copy,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList all{QStringLiteral("--pid"),       QString::number(pid),
                    QStringLiteral("--staged"),    staged,
                    QStringLiteral("--installed"), installed};
    all += arguments;
    // The helper waits on this process itself rather than on its number,
    // and keeps the staged copy locked while the swap is pending.
    constexpr int waitNumber = 3;
    constexpr int lockNumber = 4;
    // Numbered above the ones they are given as, so neither dup2 clobbers
    // the other's source.
    const UniqueFd self =
        UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0))).duplicate(10);
    const UniqueFd lock = StagedCopyLock::lock(staged).duplicate(10);
    Variables variables = relaunchVariables(relaunchExecutable);
    std::vector<Inherited> inherited;
    if (self) {
        variables.emplace_back(UpdateSwap::waitFdVariable, std::to_string(waitNumber));
        inherited.push_back({self.get(), waitNumber});
    }
    // When the staged copy cannot be locked, the helper still starts, but without the lock
    // variable or descriptor.
    if (lock) {
        variables.emplace_back(UpdateSwap::lockFdVariable, std::to_string(lockNumber));
        inherited.push_back({lock.get(), lockNumber});
    }
    try {
        // The descriptors held here close on return. The helper's duplicate shares the same flock,
        // so the staged copy stays locked without a gap.
        return spawn(copy, all, variables, false, inherited);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(
            localizedFormat("the updater helper wouldn't start: %@",
                            "Reason inside \"Couldn't replace the installed app: %@\". The "
                            "argument is a system error message.",
                            {QString::fromLocal8Bit(error.what())})
                .toStdString());
    }
}

// Resolves links on both sides before comparing, so a bundle reached through a link still matches.
// For /opt/Foo.app/bin/foo in /opt/Foo.app the result is bin/foo.
QString runningExecutableInBundle(const QString& bundlePath) {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString root = QFileInfo(bundlePath).canonicalFilePath();
    // The added slash keeps /opt/Foo.app from matching /opt/Foo.app2, and mid then skips that
    // slash as well.
    if (executable.isEmpty() || root.isEmpty() || !executable.startsWith(root + QLatin1Char('/')))
        return {};
    return executable.mid(root.size() + 1);
}

} // namespace orvane::pellmor::SwapLauncher
