// Strict JSON reading and writing, Qt-free: the JSON values, the decode
// error, the codecs of scalars, enums, lists, string-keyed maps and records,
// the object reader and writer, and whole-document parsing. A required key
// must be present and not null; an optional key that is absent or null reads
// as none and none is left out on write; a value of the wrong JSON type is an
// error (no silent int/double/string coercion). One bad value fails the whole
// decode, with the path of the offending value in the message. Json.h adds
// the codecs of Qt types on top.
#pragma once

#include "Platform/Core/ExactInteger.h"

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane::json {

// A value the application builds and writes: keys keep the order in which
// they were set, so a record's file lists its fields in declaration order.
using Value = nlohmann::ordered_json;

// A value as read: keys in a map, so a lookup is logarithmic whatever the size
// of the object (an ordered object scans its keys on every lookup, and a
// reply with tens of thousands of keys took seconds to parse). Key order
// carries no meaning on reading. Converts to and from Value.
using Parsed = nlohmann::json;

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
std::string typeName(const Parsed& value);
[[noreturn]] void wrongType(const Parsed& value, const std::string& path,
                            std::string_view expected);

// Codec<T> turns T into a JSON value and back:
//   static T decode(const Parsed&, const std::string& path);  // throws DecodeError
//   static Value encode(const T&);
//   static bool writable(const T&);  // false: an optional field is left out
// Codecs exist for the scalar types below, for enums that specialise
// EnumNames, for std::vector, string-keyed std::map and for records (types with
// static fromJson(const ObjectReader&) and toJson(ObjectWriter&) const).
template <class T, class = void> struct Codec;

template <class T> struct BasicCodec {
    static bool writable(const T&) { return true; }
};

template <> struct Codec<bool> : BasicCodec<bool> {
    static bool decode(const Parsed& v, const std::string& path) {
        if (!v.is_boolean())
            wrongType(v, path, "boolean");
        return v.get<bool>();
    }
    static Value encode(bool b) { return b; }
};

template <ExactIntegerType Int> struct Codec<Int> : BasicCodec<Int> {
    // Any of the three kinds of JSON number, as long as Int holds it exactly:
    // 3.0 is the integer 3, 3.5 is not an integer, 2^63 is no int64.
    static Int decode(const Parsed& v, const std::string& path) {
        if (!v.is_number())
            wrongType(v, path, "integer");
        if (const std::optional<Int> exact = exactInteger<Int>(v))
            return *exact;
        if (v.is_number_float() && std::trunc(v.get<double>()) != v.get<double>())
            throw DecodeError(path, "expected an integer, found a fractional number");
        throw DecodeError(path, "integer out of range");
    }
    static Value encode(Int i) { return i; }
};

template <class Float> struct Codec<Float, std::enable_if_t<std::is_floating_point_v<Float>>> {
    static Float decode(const Parsed& v, const std::string& path) {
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
    static std::string decode(const Parsed& v, const std::string& path) {
        if (!v.is_string())
            wrongType(v, path, "string");
        return v.get<std::string>();
    }
    static Value encode(const std::string& s) { return s; }
};

// A value kept as it came (for pass-through fields).
template <> struct Codec<Value> : BasicCodec<Value> {
    static Value decode(const Parsed& v, const std::string&) { return Value(v); }
    static Value encode(const Value& v) { return v; }
};
template <> struct Codec<Parsed> : BasicCodec<Parsed> {
    static Parsed decode(const Parsed& v, const std::string&) { return v; }
    static Value encode(const Parsed& v) { return Value(v); }
};

// Enums: specialise EnumNames<E> with `static constexpr std::array names`
// of {E, "raw"} pairs. An unknown raw text is an error.
template <class E> struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::names;
};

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
    static E decode(const Parsed& v, const std::string& path) {
        const std::string raw = Codec<std::string>::decode(v, path);
        if (auto e = fromRawName<E>(raw))
            return *e;
        throw DecodeError(path, "unknown value \"" + raw + "\"");
    }
    static Value encode(E e) { return rawName(e); }
};

template <class T, class C = Codec<T>> struct VectorCodec {
    static std::vector<T> decode(const Parsed& v, const std::string& path) {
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

// The text of a map key, both ways; std::string here, Json.h adds QString.
template <class Key> struct MapKey;
template <> struct MapKey<std::string> {
    static std::string fromText(const std::string& text) { return text; }
    static std::string toText(const std::string& key) { return key; }
};

template <class Key, class T, class C = Codec<T>> struct KeyedMapCodec {
    static std::map<Key, T> decode(const Parsed& v, const std::string& path) {
        if (!v.is_object())
            wrongType(v, path, "object");
        std::map<Key, T> out;
        for (auto it = v.begin(); it != v.end(); ++it)
            out.emplace(MapKey<Key>::fromText(it.key()),
                        C::decode(it.value(), path + "." + it.key()));
        return out;
    }
    static Value encode(const std::map<Key, T>& items) {
        Value out = Value::object();
        for (const auto& [key, item] : items)
            out[MapKey<Key>::toText(key)] = C::encode(item);
        return out;
    }
    static bool writable(const std::map<Key, T>&) { return true; }
};
template <class T, class C = Codec<T>> using StringMapCodec = KeyedMapCodec<std::string, T, C>;
template <class T> struct Codec<std::map<std::string, T>> : StringMapCodec<T> {};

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
    ObjectReader(const Parsed& value, std::string path);
    // The reader keeps a reference: a Value would be converted to a temporary.
    ObjectReader(const Value& value, std::string path) = delete;

    // Present and not null.
    bool has(std::string_view key) const;

    template <class T, class C = Codec<T>> T required(std::string_view key) const {
        const Parsed* v = find(key);
        if (v == nullptr)
            throw DecodeError(childPath(key), "missing required key");
        return C::decode(*v, childPath(key));
    }

    template <class T, class C = Codec<T>> std::optional<T> optional(std::string_view key) const {
        const Parsed* v = find(key);
        if (v == nullptr)
            return std::nullopt;
        return C::decode(*v, childPath(key));
    }

    // An optional key with a default for absent or null.
    template <class T, class C = Codec<T>> T value(std::string_view key, T fallback) const {
        auto v = optional<T, C>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    const Parsed& raw() const { return object_; }
    const std::string& path() const { return path_; }
    std::string childPath(std::string_view key) const;

private:
    const Parsed* find(std::string_view key) const;

    const Parsed& object_;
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
    static T decode(const Parsed& v, const std::string& path) {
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
    static T decode(const Parsed& v, const std::string& path) {
        return T::fromJson(ObjectReader(v, path));
    }
};

// Whole documents. Every reader of JSON text goes through parse: a text that
// is not JSON, and a number that no integer or double holds (a 400-digit
// count, 1e400), fail as a DecodeError and never as the parser's own
// exception.
Parsed parse(std::string_view text);

// A document with its keys in text order, for the few readers to which that
// order matters: checks of what a writer wrote against the expected text.
// Fails like parse; slow on wide objects, whose keys it looks up by scanning.
Value parseInOrder(std::string_view text);

// The integer under key at the top level of an object document, read only as
// far as the text goes before its first fault. For a reader that must answer
// for a document it cannot read whole (the id at the head of a reply whose
// body holds a number out of range). None when the text fails before the key,
// the key holds no integer or the document is no object.
std::optional<std::int64_t> leadingInteger(std::string_view text, std::string_view key);

// Compact (indent < 0) or indented text; non-finite numbers anywhere in the
// value are written as 0, invalid UTF-8 is replaced.
std::string serialize(const Value& value, int indent = -1);
std::string serialize(const Parsed& value, int indent = -1);

template <class T, class C = Codec<T>> T decode(const Parsed& value) {
    return C::decode(value, "$");
}
template <class T, class C = Codec<T>> T decode(const Value& value) {
    return decode<T, C>(Parsed(value));
}
template <class T, class C = Codec<T>> T decode(std::string_view text) {
    return decode<T, C>(parse(text));
}
template <class T, class C = Codec<T>> Value encode(const T& value) {
    return C::encode(value);
}

} // namespace orvane::json
