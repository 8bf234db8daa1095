// The lock on a staged copy that marks its swap as pending: the installer
// takes it before the swap helper starts and the helper inherits it, so it
// lasts exactly as long as the helper. A staged copy nobody holds is what a
// killed swap left behind.
#pragma once

#include "Platform/Core/UniqueFd.h"

#include <QString>
#include <QStringList>

namespace orvane::pellmor::StagedCopyLock {

// The staged copy opened (never through a link) and locked; invalid when
// it cannot be opened or another holds it.
UniqueFd lock(const QString& staged);

// The staged copies beside bundlePath, by name.
QStringList stagedCopiesBeside(const QString& bundlePath);

// Whether a swap helper still holds a staged copy beside bundlePath.
bool swapPendingBeside(const QString& bundlePath);

// Removes every staged copy beside bundlePath that no helper holds: a swap
// killed before its exchange leaves the new copy (the installed bundle is
// still the previous one), one killed after it leaves the previous copy.
// Blocks on the file system; run it off the window's thread.
void removeLeftovers(const QString& bundlePath);

} // namespace orvane::pellmor::StagedCopyLock
