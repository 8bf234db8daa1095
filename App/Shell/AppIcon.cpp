#include "Shell/AppIcon.h"

#include "Platform/Places/Places.h"

#include <QDir>
#include <QFileInfo>

namespace orvane::AppIcon {

QIcon fromBundle(const QString& bundleRoot) {
    if (bundleRoot.isEmpty())
        return {};
    const QString themeFolder = bundleRoot + QStringLiteral("/share/icons/hicolor");
    const QString file = QLatin1String(name);
    QIcon icon;
    // The fixed sizes first: drawn for their size, they are sharper there.
    const QStringList sizes = QDir(themeFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& size : sizes) {
        const QString png = themeFolder + QLatin1Char('/') + size + QStringLiteral("/apps/") + file +
                            QStringLiteral(".png");
        if (QFileInfo(png).isFile())
            icon.addFile(png);
    }
    const QString svg = themeFolder + QStringLiteral("/scalable/apps/") + file + QStringLiteral(".svg");
    if (QFileInfo(svg).isFile())
        icon.addFile(svg);
    return icon;
}

QIcon load() {
    const QIcon bundled = fromBundle(Places::bundleRoot());
    return bundled.isNull() ? QIcon::fromTheme(QLatin1String(name)) : bundled;
}

} // namespace orvane::AppIcon
