// Starts the process that waits for the application to end, exchanges the
// installed bundle for the staged copy and opens the result: the built-in
// shell script, or a helper executable shipped in the bundle.
#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace orvane::pellmor::SwapLauncher {

// The environment variable that names, relative to the bundle, the
// executable the swap opens again (the one running now).
inline constexpr const char* relaunchVariable = "PELLMOR_RELAUNCH";

// The built-in swap script, run by /bin/sh with the positional arguments
// pid, staged, installed, relaunch ("1" or not) and limit (tenths of a
// second to wait). Paths are only ever used as quoted positional values.
QString script();

// The arguments after "/bin/sh" for the built-in swap.
QStringList builtInArguments(pid_t pid, const QString& staged, const QString& installed,
                             bool relaunch = true, int limit = 6000);

// Starts "/bin/sh" with arguments in a session of its own, its standard
// streams on /dev/null and relaunchExecutable in its environment; not
// waited for. The child's id; throws std::runtime_error when it cannot start.
pid_t startBuiltIn(const QStringList& arguments, const QString& relaunchExecutable);

// Copies the helper into a private temporary folder and starts the copy with
// "--pid", "--staged", "--installed" and the extra arguments; not waited
// for. Throws std::runtime_error with the reason the user is shown.
pid_t launchHelper(const QString& helper, const QStringList& arguments, pid_t pid,
                   const QString& staged, const QString& installed,
                   const QString& relaunchExecutable);

// The running executable's path relative to bundlePath; empty when it does
// not lie inside the bundle.
QString runningExecutableInBundle(const QString& bundlePath);

} // namespace orvane::pellmor::SwapLauncher
