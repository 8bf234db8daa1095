// The self-test's throwaway data root. A self-test adds, changes and removes
// library entries, collections, rules and downloads; run against the user's
// own places it would leave them damaged. So a run works in a fresh private
// folder instead: before Qt or any place is read, the per-user places (data,
// configuration, cache, state, temporary folder) are pointed into it, and the
// child processes inherit them. The folder outlives the run, so its files
// (the snapshot among them) can be looked at afterwards, until the next run
// starts: each run holds a lock on its root and removes every earlier root
// that no running self-test holds.
#pragma once

#include "Shell/StartModes.h"

#include <QString>
#include <functional>
#include <optional>

namespace orvane::SelfTestRoot {

// Sets a process environment variable.
using SetEnvironment = std::function<void(const QString& name, const QString& value)>;
SetEnvironment processSetEnvironment();

// Whether the arguments start the self-test.
bool requested(const QStringList& arguments, const EnvironmentLookup& environment);

// Makes a new 0700 folder "selftest-XXXXXX" in the user's private temporary
// folder ($XDG_CACHE_HOME/Orvane/tmp, else ~/.cache/Orvane/tmp; checked to
// be this user's own folder) and points XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME and TMPDIR into it; the Videos folder of
// the fresh configuration lies in it too. XDG_RUNTIME_DIR stays (display
// and session bus). ORVANE_SYNC_DIR stays only with ORVANE_TEST_SYNC "1";
// otherwise it names a missing folder in the root. Gives the root, or
// nothing (with a reason in error) when it could not be made; the places are
// then left as they were.
std::optional<QString> prepare(const EnvironmentLookup& environment, const SetEnvironment& set,
                               QString* error = nullptr);

// The line the run logs: "self-test data: <root>".
QString logLine(const QString& root);

} // namespace orvane::SelfTestRoot
