// Strict JSON reading and writing for every record the application stores or
// receives. A required key must be present and not null; an optional key that
// is absent or null reads as none and none is left out on write; a value of
// the wrong JSON type is an error (no silent int/double/string coercion); a
// non-finite number is never written. One bad value fails the whole decode,
// with the path of the offending value in the message.
#pragma once

#include "Platform/Core/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane::json {

// Keys keep the order in which a record writes them.
using Value = nlohmann::ordered_json;

class DecodeError : public std::runtime_error {
public:
    DecodeError(const std::string& path, const std::string& problem);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

// The name of a JSON type as error messages say it ("string", "number", …).
std::string typeName(const Value& value);
[[noreturn]] void wrongType(const Value& value, const std::string& path, std::string_view expected);

// Codec<T> turns T into a JSON value and back:
//   static T decode(const Value&, const std::string& path);  // throws DecodeError
//   static Value encode(const T&);
//   static bool writable(const T&);  // false: an optional field is left out
// Codecs exist for the scalar types below, for enums that specialise
// EnumNames, for std::vector, std::map<QString, …> and for records (types with
// static fromJson(const ObjectReader&) and toJson(ObjectWriter&) const).
template <class T, class = void> struct Codec;

template <class T> struct BasicCodec {
    static bool writable(const T&) { return true; }
};

template <> struct Codec<bool> : BasicCodec<bool> {
    static bool decode(const Value& v, const std::string& path) {
        if (!v.is_boolean())
            wrongType(v, path, "boolean");
        return v.get<bool>();
    }
    static Value encode(bool b) { return b; }
};

template <class Int>
struct Codec<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>>
    : BasicCodec<Int> {
    static Int decode(const Value& v, const std::string& path) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                throw DecodeError(path, "integer out of range");
            return static_cast<Int>(u);
        }
        if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<Int>) {
                if (i < 0)
                    throw DecodeError(path, "integer out of range");
            } else if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
                       i > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
                throw DecodeError(path, "integer out of range");
            }
            return static_cast<Int>(i);
        }
        // A number written as 3.0 is still an integer; 3.5 is not.
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d &&
                d >= static_cast<double>(std::numeric_limits<Int>::min()) &&
                d <= static_cast<double>(std::numeric_limits<Int>::max()))
                return static_cast<Int>(d);
            throw DecodeError(path, "expected an integer, found a fractional number");
        }
        wrongType(v, path, "integer");
    }
    static Value encode(Int i) { return i; }
};

template <class Float>
struct Codec<Float, std::enable_if_t<std::is_floating_point_v<Float>>> {
    static Float decode(const Value& v, const std::string& path) {
        if (!v.is_number())
            wrongType(v, path, "number");
        return v.get<Float>();
    }
    // A non-finite value would make the file unreadable later: write 0, or
    // leave an optional field out.
    static Value encode(Float f) { return std::isfinite(f) ? f : Float(0); }
    static bool writable(Float f) { return std::isfinite(f); }
};

template <> struct Codec<std::string> : BasicCodec<std::string> {
    static std::string decode(const Value& v, const std::string& path) {
        if (!v.is_string())
            wrongType(v, path, "string");
        return v.get<std::string>();
    }
    static Value encode(const std::string& s) { return s; }
};

template <> struct Codec<QString> : BasicCodec<QString> {
    static QString decode(const Value& v, const std::string& path) {
        return QString::fromStdString(Codec<std::string>::decode(v, path));
    }
    static Value encode(const QString& s) { return s.toStdString(); }
};

template <> struct Codec<QStringList> : BasicCodec<QStringList> {
    static QStringList decode(const Value& v, const std::string& path);
    static Value encode(const QStringList& list);
};

// A URL is its absolute text; an empty or unparsable text is an error.
template <> struct Codec<QUrl> : BasicCodec<QUrl> {
    static QUrl decode(const Value& v, const std::string& path);
    static Value encode(const QUrl& url);
};

// UUIDs are read in any case and written upper-case.
template <> struct Codec<QUuid> : BasicCodec<QUuid> {
    static QUuid decode(const Value& v, const std::string& path);
    static Value encode(const QUuid& uuid);
};
QString uuidText(const QUuid& uuid);

// Library files store dates as seconds since 2001-01-01 (the default codec).
template <> struct Codec<Date> {
    static Date decode(const Value& v, const std::string& path) {
        return Date::fromReferenceSeconds(Codec<double>::decode(v, path));
    }
    static Value encode(const Date& d) { return Codec<double>::encode(d.secondsSinceReferenceDate()); }
    static bool writable(const Date& d) { return std::isfinite(d.secondsSinceReferenceDate()); }
};

// Engine replies carry dates as seconds since 1970.
struct UnixDateCodec {
    static Date decode(const Value& v, const std::string& path) {
        return Date::fromUnixSeconds(Codec<double>::decode(v, path));
    }
    static Value encode(const Date& d) { return Codec<double>::encode(d.unixSeconds()); }
    static bool writable(const Date& d) { return std::isfinite(d.unixSeconds()); }
};

// Records that ask for it carry ISO 8601 dates with milliseconds.
struct Iso8601DateCodec {
    static Date decode(const Value& v, const std::string& path);
    static Value encode(const Date& d) { return d.iso8601().toStdString(); }
    static bool writable(const Date& d) { return std::isfinite(d.secondsSinceReferenceDate()); }
};

// A value kept as it came (for pass-through fields).
template <> struct Codec<Value> : BasicCodec<Value> {
    static Value decode(const Value& v, const std::string&) { return v; }
    static Value encode(const Value& v) { return v; }
};

// Enums: specialise EnumNames<E> with `static constexpr std::array names`
// of {E, "raw"} pairs. An unknown raw text is an error.
template <class E> struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

template <NamedEnum E> const char* rawName(E e) {
    for (const auto& [value, name] : EnumNames<E>::names)
        if (value == e)
            return name;
    return "";
}
template <NamedEnum E> std::optional<E> fromRawName(std::string_view raw) {
    for (const auto& [value, name] : EnumNames<E>::names)
        if (raw == name)
            return value;
    return std::nullopt;
}

template <NamedEnum E> struct Codec<E> : BasicCodec<E> {
    static E decode(const Value& v, const std::string& path) {
        const std::string raw = Codec<std::string>::decode(v, path);
        if (auto e = fromRawName<E>(raw))
            return *e;
        throw DecodeError(path, "unknown value \"" + raw + "\"");
    }
    static Value encode(E e) { return rawName(e); }
};

template <class T, class C = Codec<T>> struct VectorCodec {
    static std::vector<T> decode(const Value& v, const std::string& path) {
        if (!v.is_array())
            wrongType(v, path, "array");
        std::vector<T> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(C::decode(v[i], path + "[" + std::to_string(i) + "]"));
        return out;
    }
    static Value encode(const std::vector<T>& items) {
        Value out = Value::array();
        for (const T& item : items)
            out.push_back(C::encode(item));
        return out;
    }
    static bool writable(const std::vector<T>&) { return true; }
};
template <class T> struct Codec<std::vector<T>> : VectorCodec<T> {};

template <class T, class C = Codec<T>> struct MapCodec {
    static std::map<QString, T> decode(const Value& v, const std::string& path) {
        if (!v.is_object())
            wrongType(v, path, "object");
        std::map<QString, T> out;
        for (auto it = v.begin(); it != v.end(); ++it)
            out.emplace(QString::fromStdString(it.key()), C::decode(it.value(), path + "." + it.key()));
        return out;
    }
    static Value encode(const std::map<QString, T>& items) {
        Value out = Value::object();
        for (const auto& [key, item] : items)
            out[key.toStdString()] = C::encode(item);
        return out;
    }
    static bool writable(const std::map<QString, T>&) { return true; }
};
template <class T> struct Codec<std::map<QString, T>> : MapCodec<T> {};

class ObjectReader;
class ObjectWriter;

template <class T>
concept Record = requires(const ObjectReader& reader, const T& record, ObjectWriter& writer) {
    { T::fromJson(reader) } -> std::same_as<T>;
    record.toJson(writer);
};

// Reads the keys of one JSON object. Unknown keys are ignored (and so are
// dropped when the record is written again).
class ObjectReader {
public:
    // Throws DecodeError when value is not an object.
    ObjectReader(const Value& value, std::string path);

    // Present and not null.
    bool has(std::string_view key) const;

    template <class T, class C = Codec<T>> T required(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr)
            throw DecodeError(childPath(key), "missing required key");
        return C::decode(*v, childPath(key));
    }

    template <class T, class C = Codec<T>> std::optional<T> optional(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr)
            return std::nullopt;
        return C::decode(*v, childPath(key));
    }

    // An optional key with a default for absent or null.
    template <class T, class C = Codec<T>> T value(std::string_view key, T fallback) const {
        auto v = optional<T, C>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    const Value& raw() const { return object_; }
    const std::string& path() const { return path_; }
    std::string childPath(std::string_view key) const;

private:
    const Value* find(std::string_view key) const;

    const Value& object_;
    std::string path_;
};

// Writes the keys of one JSON object, in call order.
class ObjectWriter {
public:
    template <class T, class C = Codec<T>> void set(std::string_view key, const T& value) {
        object_[std::string(key)] = C::encode(value);
    }

    // None, and a value that cannot be written (a non-finite number), are left out.
    template <class T, class C = Codec<T>>
    void optional(std::string_view key, const std::optional<T>& value) {
        if (value && C::writable(*value))
            object_[std::string(key)] = C::encode(*value);
    }

    Value take() { return std::move(object_); }

private:
    Value object_ = Value::object();
};

template <Record T> struct Codec<T> {
    static T decode(const Value& v, const std::string& path) {
        return T::fromJson(ObjectReader(v, path));
    }
    static Value encode(const T& record) {
        ObjectWriter writer;
        record.toJson(writer);
        return writer.take();
    }
    static bool writable(const T&) { return true; }
};

// Records that are only ever read (replies of other programs): a type with
// fromJson but no toJson decodes like a record and cannot be encoded.
template <class T>
concept DecodeOnlyRecord = !Record<T> && requires(const ObjectReader& reader) {
    { T::fromJson(reader) } -> std::same_as<T>;
};

template <DecodeOnlyRecord T> struct Codec<T> {
    static T decode(const Value& v, const std::string& path) {
        return T::fromJson(ObjectReader(v, path));
    }
};

// Whole documents.
Value parse(std::string_view text);  // throws DecodeError on malformed JSON
inline Value parse(const QByteArray& text) { return parse(std::string_view(text.constData(), text.size())); }

// Compact (indent < 0) or indented text; non-finite numbers anywhere in the
// value are written as 0, invalid UTF-8 is replaced.
std::string serialize(const Value& value, int indent = -1);
QByteArray serializeBytes(const Value& value, int indent = -1);

template <class T, class C = Codec<T>> T decode(const Value& value) { return C::decode(value, "$"); }
template <class T, class C = Codec<T>> T decode(std::string_view text) { return decode<T, C>(parse(text)); }
template <class T, class C = Codec<T>> T decode(const QByteArray& text) { return decode<T, C>(parse(text)); }
template <class T, class C = Codec<T>> Value encode(const T& value) { return C::encode(value); }

} // namespace orvane::json
