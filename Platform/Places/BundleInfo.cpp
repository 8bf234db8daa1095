/*
 * Reads Info.json from disk anew on each call and gives a whole object or nothing, so callers
 * cannot tell a missing file from a malformed one; both text lookups go through read.
 */
#include "Platform/Places/BundleInfo.h"

#include "Platform/Places/Places.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace orvane::BundleInfo {

// Info.json is small; a larger file is not read.
constexpr qint64 maxInfoBytes = 1024 * 1024;

std::optional<json::Value> read(const QString& bundlePath) {
    // An empty root would otherwise name /Info.json at the top of the file system.
    if (bundlePath.isEmpty())
        return std::nullopt;
    const QString path = bundlePath + QStringLiteral("/Info.json");
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() > maxInfoBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // noticed and refused, not cut short and parsed.
    const QByteArray data = file.read(maxInfoBytes + 1);
    if (data.size() > maxInfoBytes)
        return std::nullopt;
    try {
        json::Value value = json::parse(data);
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<QString> text(const QString& bundlePath, const char* key) {
    const auto info = read(bundlePath);
    if (!info)
        return std::nullopt;
    const auto it = info->find(key);
    if (it == info->end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> text(const char* key) {
    return text(Places::bundleRoot(), key);
}

} // namespace orvane::BundleInfo
