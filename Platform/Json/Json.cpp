#include "Platform/Json/Json.h"

namespace orvane::json {

QStringList Codec<QStringList>::decode(const Parsed& v, const std::string& path) {
    QStringList out;
    for (const QString& s : VectorCodec<QString>::decode(v, path))
        out.push_back(s);
    return out;
}

Value Codec<QStringList>::encode(const QStringList& list) {
    Value out = Value::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

QUrl Codec<QUrl>::decode(const Parsed& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(path, "invalid URL");
    return url;
}

Value Codec<QUrl>::encode(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

QUuid Codec<QUuid>::decode(const Parsed& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    // Only the plain 36-character form, as written by encode.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        throw DecodeError(path, "invalid UUID \"" + text.toStdString() + "\"");
    return uuid;
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

Value Codec<QUuid>::encode(const QUuid& uuid) {
    return uuidText(uuid).toStdString();
}

Date Iso8601DateCodec::decode(const Parsed& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    if (auto date = Date::fromIso8601(text))
        return *date;
    throw DecodeError(path, "invalid ISO 8601 date \"" + text.toStdString() + "\"");
}

Date representable(Date date, const std::string& path) {
    if (!date.isRepresentable())
        throw DecodeError(path, "date out of range");
    return date;
}

QByteArray serializeBytes(const Value& value, int indent) {
    return QByteArray::fromStdString(serialize(value, indent));
}

QByteArray serializeBytes(const Parsed& value, int indent) {
    return QByteArray::fromStdString(serialize(value, indent));
}

} // namespace orvane::json
