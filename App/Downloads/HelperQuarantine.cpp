/*
 * Strips one extended attribute from the helper executable with the xattr calls that act on a link
 * itself, not on its target. It ends silently when there is no path or the attribute can't be
 * read, and with one log line otherwise.
 */
#include "Downloads/HelperQuarantine.h"

#include "Library/Log.h"
#include "Platform/Places/Places.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace orvane {

QString HelperQuarantine::helperPath() {
    const QString folder = Places::bundleServiceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Cinderjob");
}

void HelperQuarantine::clear() {
    const QString path = helperPath();
    if (path.isEmpty())
        return;
    const QByteArray file = QFile::encodeName(path);
    if (::lgetxattr(file.constData(), attributeName, nullptr, 0) < 0)
        return;
    if (::lremovexattr(file.constData(), attributeName) == 0) {
        Log::info(QStringLiteral("cleared quarantine on the download helper"));
        return;
    }
    // Saved first, since building and logging the message may overwrite errno.
    const int error = errno;
    Log::error(QStringLiteral("can't clear quarantine on the download helper (errno %1, "
                              "translocated: %2)")
                   .arg(error)
                   .arg(isTranslocated() ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace orvane
