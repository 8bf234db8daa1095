/*
 * Uses a non-blocking exclusive flock on a staged copy's folder to tell a swap in progress from
 * remains of an ended one. stagedCopiesBeside finds candidates by name prefix, and the other
 * functions probe or clean that list. The lock belongs to the open file description, so a child
 * inheriting the descriptor keeps it after the parent closes its own.
 */
#include "StagedCopyLock.h"

#include "AppUpdater.h"
#include "Posix/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>

namespace orvane::pellmor::StagedCopyLock {
namespace {

QString stagedPrefix() {
    return QLatin1String(AppUpdater::stagingPrefix) + QStringLiteral("staged-");
}

} // namespace

UniqueFd lock(const QString& staged) {
    UniqueFd fd(::open(QFile::encodeName(staged).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fd.reset();
    return fd;
}

QStringList stagedCopiesBeside(const QString& bundlePath) {
    const QDir folder = QFileInfo(bundlePath).absoluteDir();
    QStringList out;
    for (const QString& name : folder.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (name.startsWith(stagedPrefix()))
            out << folder.filePath(name);
    return out;
}

bool swapPendingBeside(const QString& bundlePath) {
    for (const QString& staged : stagedCopiesBeside(bundlePath)) {
        const QFileInfo info(staged);
        // The probe's own lock is a temporary, given up once this condition is evaluated. A folder
        // that cannot be opened also counts as pending.
        if (info.isDir() && !info.isSymLink() && !lock(staged))
            return true;
    }
    return false;
}

void removeLeftovers(const QString& bundlePath) {
    for (const QString& staged : stagedCopiesBeside(bundlePath)) {
        const QFileInfo info(staged);
        // Held while the tree goes, so a helper starting now cannot take it.
        UniqueFd held;
        // Plain files and links cannot be locked as folders, so they go straight to removal.
        if (info.isDir() && !info.isSymLink()) {
            held = lock(staged);
            if (!held)
                continue;
        }
        posix::removeTree(QFile::encodeName(staged).toStdString());
    }
}

} // namespace orvane::pellmor::StagedCopyLock
