#include "BundleInfo.h"

#include <QFile>

namespace orvane::pellmor::BundleInfo {

// Info.json is small; a larger file is not read.
constexpr qint64 maxInfoBytes = 1024 * 1024;

std::optional<json::Value> read(const QString& bundlePath) {
    QFile file(bundlePath + QStringLiteral("/Info.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxInfoBytes)
        return std::nullopt;
    try {
        json::Value value = json::parse(file.readAll());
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

QString shortVersionString(const QString& bundlePath) {
    return text(bundlePath, "shortVersion").value_or(QStringLiteral("0"));
}

} // namespace orvane::pellmor::BundleInfo
