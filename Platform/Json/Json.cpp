#include "Platform/Json/Json.h"

namespace orvane::json {

namespace {

// What the codecs below make of a text once it was read, whichever reader
// read it.

QUrl urlFromText(const QString& text, const std::string& path) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(path, "invalid URL");
    return url;
}

QUuid uuidFromText(const QString& text, const std::string& path) {
    // Only the plain 36-character form, as written by encode.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        throw DecodeError(path, "invalid UUID \"" + text.toStdString() + "\"");
    return uuid;
}

Date isoDateFromText(const QString& text, const std::string& path) {
    if (auto date = Date::fromIso8601(text))
        return *date;
    throw DecodeError(path, "invalid ISO 8601 date \"" + text.toStdString() + "\"");
}

// A decoded text as a record keeps it: no more room than its characters.
QString storedText(std::string_view utf8) {
    QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // The conversion reserves a character per byte: a text in another
    // script than Latin would keep up to three times the room it needs for
    // as long as the record lives.
    if (s.capacity() > s.size())
        s.squeeze();
    return s;
}

} // namespace

QString Codec<QString>::decodeTape(const TapeValue& v) {
    if (!v.isString())
        wrongType(v, "string");
    return storedText(v.string());
}

void Codec<QString>::write(TextWriter& out, const QString& s) {
    // Most texts are ASCII and need no conversion of their own.
    if (!out.asciiString(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                             static_cast<std::size_t>(s.size()))))
        out.string(s.toStdString());
}

QStringList Codec<QStringList>::decode(const Parsed& v, const std::string& path) {
    QStringList out;
    for (const QString& s : VectorCodec<QString>::decode(v, path))
        out.push_back(s);
    return out;
}

QStringList Codec<QStringList>::decodeTape(const TapeValue& v) {
    if (!v.isArray())
        wrongType(v, "array");
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.count()));
    for (TapeValue item = v.first(); item.index() != v.end(); item = item.next())
        out.push_back(Codec<QString>::decodeTape(item));
    return out;
}

Value Codec<QStringList>::encode(const QStringList& list) {
    Value out = Value::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

void Codec<QStringList>::write(TextWriter& out, const QStringList& list) {
    out.beginArray();
    for (const QString& s : list)
        Codec<QString>::write(out, s);
    out.endArray();
}

QUrl Codec<QUrl>::decode(const Parsed& v, const std::string& path) {
    return urlFromText(Codec<QString>::decode(v, path), path);
}

QUrl Codec<QUrl>::decodeTape(const TapeValue& v) {
    return urlFromText(Codec<QString>::decodeTape(v), {});
}

Value Codec<QUrl>::encode(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void Codec<QUrl>::write(TextWriter& out, const QUrl& url) {
    Codec<QString>::write(out, url.toString(QUrl::FullyEncoded));
}

QUuid Codec<QUuid>::decode(const Parsed& v, const std::string& path) {
    return uuidFromText(Codec<QString>::decode(v, path), path);
}

QUuid Codec<QUuid>::decodeTape(const TapeValue& v) {
    return uuidFromText(Codec<QString>::decodeTape(v), {});
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

Value Codec<QUuid>::encode(const QUuid& uuid) {
    return uuidText(uuid).toStdString();
}

void Codec<QUuid>::write(TextWriter& out, const QUuid& uuid) {
    Codec<QString>::write(out, uuidText(uuid));
}

Date Iso8601DateCodec::decode(const Parsed& v, const std::string& path) {
    return isoDateFromText(Codec<QString>::decode(v, path), path);
}

Date Iso8601DateCodec::decodeTape(const TapeValue& v) {
    return isoDateFromText(Codec<QString>::decodeTape(v), {});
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
