#include "Platform/Json/Json.h"

namespace orvane::json {

DecodeError::DecodeError(const std::string& path, const std::string& problem)
    : std::runtime_error(path + ": " + problem), path_(path), problem_(problem) {}

std::string typeName(const Value& value) {
    switch (value.type()) {
    case Value::value_t::null:
        return "null";
    case Value::value_t::boolean:
        return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
        return "number";
    case Value::value_t::string:
        return "string";
    case Value::value_t::array:
        return "array";
    case Value::value_t::object:
        return "object";
    case Value::value_t::binary:
        return "binary";
    case Value::value_t::discarded:
        break;
    }
    return "invalid value";
}

void wrongType(const Value& value, const std::string& path, std::string_view expected) {
    throw DecodeError(path, "expected " + std::string(expected) + ", found " + typeName(value));
}

QStringList Codec<QStringList>::decode(const Value& v, const std::string& path) {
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

QUrl Codec<QUrl>::decode(const Value& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(path, "invalid URL");
    return url;
}

Value Codec<QUrl>::encode(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

QUuid Codec<QUuid>::decode(const Value& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    // Only the plain 36-character form, as written by encode.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        throw DecodeError(path, "invalid UUID \"" + text.toStdString() + "\"");
    return uuid;
}

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

Value Codec<QUuid>::encode(const QUuid& uuid) { return uuidText(uuid).toStdString(); }

Date Iso8601DateCodec::decode(const Value& v, const std::string& path) {
    const QString text = Codec<QString>::decode(v, path);
    if (auto date = Date::fromIso8601(text))
        return *date;
    throw DecodeError(path, "invalid ISO 8601 date \"" + text.toStdString() + "\"");
}

ObjectReader::ObjectReader(const Value& value, std::string path)
    : object_(value), path_(std::move(path)) {
    if (!value.is_object())
        wrongType(value, path_, "object");
}

const Value* ObjectReader::find(std::string_view key) const {
    const auto it = object_.find(std::string(key));
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool ObjectReader::has(std::string_view key) const { return find(key) != nullptr; }

std::string ObjectReader::childPath(std::string_view key) const {
    return path_ + "." + std::string(key);
}

Value parse(std::string_view text) {
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw DecodeError("$", std::string("malformed JSON: ") + error.what());
    }
}

namespace {

void replaceNonFinite(Value& value) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>()))
            value = 0;
    } else if (value.is_structured()) {
        for (auto& child : value)
            replaceNonFinite(child);
    }
}

bool hasNonFinite(const Value& value) {
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& child : value)
            if (hasNonFinite(child))
                return true;
    return false;
}

} // namespace

std::string serialize(const Value& value, int indent) {
    const auto dump = [indent](const Value& v) {
        return v.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (!hasNonFinite(value))
        return dump(value);
    Value copy = value;
    replaceNonFinite(copy);
    return dump(copy);
}

QByteArray serializeBytes(const Value& value, int indent) {
    return QByteArray::fromStdString(serialize(value, indent));
}

} // namespace orvane::json
