/*
 * Converts download qualities to and from text through the one name table in EnumNames.
 */
#include "Models/DownloadQuality.h"

namespace orvane {

QString rawValue(DownloadQuality quality) {
    return QString::fromLatin1(json::rawName(quality));
}

std::optional<DownloadQuality> downloadQuality(const QString& raw) {
    return json::fromRawName<DownloadQuality>(raw.toStdString());
}

} // namespace orvane
