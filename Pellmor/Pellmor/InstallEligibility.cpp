/*
 * Decides whether the bundle at a given path can be replaced where it lies, and words the refusal
 * for the user when it cannot. ineligibilityReason runs its checks in a fixed order, and the first
 * that fails supplies the text. canUpdateInPlace feeds it the sandbox state read from the
 * environment and keeps just the yes or no. Nothing is cached, so a later call can give a
 * different answer.
 */
#include "InstallEligibility.h"

#include "PellmorStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane::pellmor {

bool RunLocation::isUnsuitable(const QString& bundlePath) {
    if (bundlePath.contains(QLatin1String("/AppTranslocation/")))
        return true;
    struct statvfs volume {};
    // A path that cannot be queried does not count as unsuitable; ineligibilityReason then goes on
    // to its write check.
    if (::statvfs(QFile::encodeName(bundlePath).constData(), &volume) != 0)
        return false;
    return (volume.f_flag & ST_RDONLY) != 0;
}

namespace InstallEligibility {

bool isSandboxed() {
    return qEnvironmentVariableIsSet("FLATPAK_ID") || qEnvironmentVariableIsSet("SNAP") ||
           qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

std::optional<QString> ineligibilityReason(const QString& appName, const QString& bundlePath,
                                           bool sandboxed) {
    const QFileInfo bundle(bundlePath);
    const QString folder = bundle.absolutePath();
    const QString folderName = QFileInfo(folder).fileName();
    const QString home = QDir::homePath();
    // The slash added to both sides makes this a match on whole folder names: with home /home/al,
    // /home/al/App passes but /home/alice/App does not.
    if (sandboxed &&
        !(bundle.absoluteFilePath() + QLatin1Char('/')).startsWith(home + QLatin1Char('/')))
        return localizedFormat("This build of %@ is sandboxed, so it cannot replace itself in %@.",
                               "Why the app can't update in place. The arguments are the app's "
                               "name and a folder name, e.g. \"Applications\".",
                               {appName, folderName});
    if (RunLocation::isUnsuitable(bundlePath))
        return localizedFormat("Move %@ to your Applications folder to update it in place.",
                               "Why the app can't update in place: it is running from a disk "
                               "image or a quarantined location. The argument is the app's name.",
                               {appName});
    // The parent folder is tested, not the bundle, because renaming the bundle away and another
    // into its place changes entries of that folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return localizedFormat("%@ can't write to %@, so it can't replace itself.",
                               "Why the app can't update in place. The arguments are the app's "
                               "name and a folder name.",
                               {appName, folderName});
    return std::nullopt;
}

bool canUpdateInPlace(const QString& appName, const QString& bundlePath) {
    return !ineligibilityReason(appName, bundlePath, isSandboxed());
}

} // namespace InstallEligibility
} // namespace orvane::pellmor
