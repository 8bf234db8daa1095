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
#include <memory>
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

// ---- The tape reader ---------------------------------------------------------
// Large documents (the library's file) are read by a SIMD parser into a flat
// tape and decoded from there, without building a tree of values first. The
// parser stays inside JsonTape.cpp; what the codecs see is TapeValue.
//
// The tape reader must give exactly what the tree reader gives. Wherever it
// cannot tell (a key repeated in an object, which the tree reader resolves
// to its last value), it throws TapeFallback, and the document is read again
// through parse; so does every error, whose text then comes from the tree
// reader, path and all.
class TapeFallback : public std::exception {
public:
    const char* what() const noexcept override;
};

// One value on the tape of a parsed document; valid while the document lives.
class TapeValue {
public:
    TapeValue(const std::uint64_t* tape, const char* strings, std::size_t index)
        : tape_(tape), strings_(strings), index_(index) {}

    bool isNull() const;
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;
    // The kind of number, as the tree reader keeps it: any integer of 0 or
    // more is unsigned, a negative one signed, the rest floating.
    bool isUnsigned() const;
    bool isSigned() const;

    bool boolean() const;
    std::uint64_t unsignedInteger() const;
    std::int64_t signedInteger() const;
    // Any number as a double, converted the way the tree reader converts.
    double number() const;
    std::string_view string() const;

    // Arrays and objects: the first element (an object's first key), and
    // the position just past the last one.
    TapeValue first() const;
    std::size_t end() const;
    // The value that follows this one (an object's next key or value).
    TapeValue next() const;
    std::size_t index() const { return index_; }
    // Another value of the same document, by its position.
    TapeValue at(std::size_t index) const { return {tape_, strings_, index}; }
    // The number of elements of an array.
    std::size_t count() const;

    // The value as parse gives it.
    Parsed tree() const;
    // As typeName does for a tree value.
    std::string typeName() const;

private:
    std::uint64_t word() const { return tape_[index_]; }

    const std::uint64_t* tape_;
    const char* strings_;
    std::size_t index_;
};

[[noreturn]] void wrongType(const TapeValue& value, std::string_view expected);

// Codecs that read a tape value directly: static T decodeTape(const TapeValue&),
// which fails where decode fails (the message need not carry a path). A
// codec without it is given the value as a tree.
template <class C>
concept TapeDecodable = requires(const TapeValue& value) {
    C::decodeTape(value);
};

template <class T, class C> T decodeTapeValue(const TapeValue& value);

// ---- The text writer ---------------------------------------------------------
// Compact JSON written value by value into one text, character for character
// what serialize writes for the same values, without a tree in between.
class TextWriter {
public:
    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    // The key of the next member of the object being written.
    void key(std::string_view name);

    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void unsignedInteger(std::uint64_t u);
    // A non-finite number is written as 0, as serialize writes it.
    void number(double d);
    // Invalid UTF-8 is replaced, as serialize replaces it.
    void string(std::string_view utf8);
    // UTF-16 text: written when all of it is ASCII, else nothing is written
    // and the answer is false.
    bool asciiString(std::u16string_view text);
    // A value built as a tree.
    void value(const Value& v);

    // Room for a text of about that many bytes, so that it need not grow.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    void beforeValue();
    void escaped(std::string_view utf8);

    std::string text_;
    // A value was completed at this level: the next one needs a comma.
    bool afterValue_ = false;
};

// Codecs that write text directly: static void write(TextWriter&, const T&),
// writing what serialize(encode(value)) writes. A codec without it has its
// value encoded as a tree first.
template <class C, class T>
concept TextWritable = requires(TextWriter& out, const T& value) {
    C::write(out, value);
};

template <class T, class C> void writeValue(TextWriter& out, const T& value);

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
    static bool decodeTape(const TapeValue& v) {
        if (!v.isBoolean())
            wrongType(v, "boolean");
        return v.boolean();
    }
    static Value encode(bool b) { return b; }
    static void write(TextWriter& out, bool b) { out.boolean(b); }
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
    static Int decodeTape(const TapeValue& v) {
        if (v.isUnsigned()) {
            if (std::in_range<Int>(v.unsignedInteger()))
                return static_cast<Int>(v.unsignedInteger());
        } else if (v.isSigned()) {
            if (std::in_range<Int>(v.signedInteger()))
                return static_cast<Int>(v.signedInteger());
        } else if (v.isNumber()) {
            if (const std::optional<Int> exact = exactInteger<Int>(v.number()))
                return *exact;
        } else {
            wrongType(v, "integer");
        }
        throw DecodeError(std::string(), "integer out of range or fractional");
    }
    static Value encode(Int i) { return i; }
    static void write(TextWriter& out, Int i) {
        if constexpr (std::is_signed_v<Int>)
            out.integer(i);
        else
            out.unsignedInteger(i);
    }
};

template <class Float> struct Codec<Float, std::enable_if_t<std::is_floating_point_v<Float>>> {
    static Float decode(const Parsed& v, const std::string& path) {
        if (!v.is_number())
            wrongType(v, path, "number");
        return v.get<Float>();
    }
    static Float decodeTape(const TapeValue& v) {
        if (!v.isNumber())
            wrongType(v, "number");
        if (v.isUnsigned())
            return static_cast<Float>(v.unsignedInteger());
        if (v.isSigned())
            return static_cast<Float>(v.signedInteger());
        return static_cast<Float>(v.number());
    }
    // A non-finite value would make the file unreadable later: write 0, or
    // leave an optional field out.
    static Value encode(Float f) { return std::isfinite(f) ? f : Float(0); }
    static void write(TextWriter& out, Float f) {
        out.number(std::isfinite(f) ? static_cast<double>(f) : 0.0);
    }
    static bool writable(Float f) { return std::isfinite(f); }
};

template <> struct Codec<std::string> : BasicCodec<std::string> {
    static std::string decode(const Parsed& v, const std::string& path) {
        if (!v.is_string())
            wrongType(v, path, "string");
        return v.get<std::string>();
    }
    static std::string decodeTape(const TapeValue& v) {
        if (!v.isString())
            wrongType(v, "string");
        return std::string(v.string());
    }
    static Value encode(const std::string& s) { return s; }
    static void write(TextWriter& out, const std::string& s) { out.string(s); }
};

// A value kept as it came (for pass-through fields).
template <> struct Codec<Value> : BasicCodec<Value> {
    static Value decode(const Parsed& v, const std::string&) { return Value(v); }
    static Value decodeTape(const TapeValue& v) { return Value(v.tree()); }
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
    static E decodeTape(const TapeValue& v) {
        if (!v.isString())
            wrongType(v, "string");
        if (auto e = fromRawName<E>(v.string()))
            return *e;
        throw DecodeError(std::string(), "unknown value");
    }
    static Value encode(E e) { return rawName(e); }
    static void write(TextWriter& out, E e) { out.string(rawName(e)); }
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
    static std::vector<T> decodeTape(const TapeValue& v) {
        if (!v.isArray())
            wrongType(v, "array");
        std::vector<T> out;
        out.reserve(v.count());
        for (TapeValue item = v.first(); item.index() != v.end(); item = item.next())
            out.push_back(decodeTapeValue<T, C>(item));
        return out;
    }
    static Value encode(const std::vector<T>& items) {
        Value out = Value::array();
        for (const T& item : items)
            out.push_back(C::encode(item));
        return out;
    }
    static void write(TextWriter& out, const std::vector<T>& items) {
        out.beginArray();
        for (const T& item : items)
            writeValue<T, C>(out, item);
        out.endArray();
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
    static std::map<Key, T> decodeTape(const TapeValue& v) {
        if (!v.isObject())
            wrongType(v, "object");
        std::map<Key, T> out;
        for (TapeValue key = v.first(); key.index() != v.end(); key = key.next().next()) {
            // The tree keeps the last of two equal keys, emplace the first.
            if (!out.emplace(MapKey<Key>::fromText(std::string(key.string())),
                             decodeTapeValue<T, C>(key.next()))
                     .second)
                throw TapeFallback();
        }
        return out;
    }
    static Value encode(const std::map<Key, T>& items) {
        Value out = Value::object();
        for (const auto& [key, item] : items)
            out[MapKey<Key>::toText(key)] = C::encode(item);
        return out;
    }
    static void write(TextWriter& out, const std::map<Key, T>& items) {
        out.beginObject();
        for (const auto& [key, item] : items) {
            out.key(MapKey<Key>::toText(key));
            writeValue<T, C>(out, item);
        }
        out.endObject();
    }
    static bool writable(const std::map<Key, T>&) { return true; }
};
template <class T, class C = Codec<T>> using StringMapCodec = KeyedMapCodec<std::string, T, C>;
template <class T> struct Codec<std::map<std::string, T>> : StringMapCodec<T> {};

class ObjectReader;
class ObjectWriter;

// The members of one object on a tape as a record reads them. Each key is
// looked for from where the previous one was found, as a record reads its
// keys in the order it writes them.
class TapeObject {
public:
    // The objects of records: at most this many members.
    static constexpr std::size_t maxMembers = 64;

    // Throws DecodeError when value is no object, TapeFallback when it has
    // more than maxMembers members.
    explicit TapeObject(const TapeValue& value);

    const TapeValue& value() const { return object_; }
    // The value under key, none when absent or null.
    std::optional<TapeValue> find(std::string_view key);
    // Throws TapeFallback when a key that was found occurs again in the
    // object (the tree reader would have read its last value).
    void checkKeysFoundOnce() const;

private:
    TapeValue object_;
    std::array<std::uint32_t, maxMembers> keys_{}; // tape positions
    std::size_t count_ = 0;
    std::size_t cursor_ = 0;
    std::uint64_t found_ = 0; // bit i: member i was found
};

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
    // Reads an object on a tape; errors then carry no path.
    explicit ObjectReader(TapeObject& object);

    // Present and not null.
    bool has(std::string_view key) const;

    template <class T, class C = Codec<T>> T required(std::string_view key) const {
        if (tape_ != nullptr) {
            const std::optional<TapeValue> v = tape_->find(key);
            if (!v)
                throw DecodeError(childPath(key), "missing required key");
            return decodeTapeValue<T, C>(*v);
        }
        const Parsed* v = find(key);
        if (v == nullptr)
            throw DecodeError(childPath(key), "missing required key");
        return C::decode(*v, childPath(key));
    }

    template <class T, class C = Codec<T>> std::optional<T> optional(std::string_view key) const {
        if (tape_ != nullptr) {
            const std::optional<TapeValue> v = tape_->find(key);
            if (!v)
                return std::nullopt;
            return decodeTapeValue<T, C>(*v);
        }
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

    // On a tape, the object is made into a tree on the first call.
    const Parsed& raw() const;
    const std::string& path() const { return path_; }
    std::string childPath(std::string_view key) const;

private:
    const Parsed* find(std::string_view key) const;

    const Parsed* object_ = nullptr;
    TapeObject* tape_ = nullptr;
    mutable std::optional<Parsed> tree_;
    std::string path_;
};

// Writes the keys of one JSON object, in call order: into a tree, or
// straight into a text (each key then set once).
class ObjectWriter {
public:
    ObjectWriter() = default;
    // Writes the members into out, between the braces the caller writes.
    explicit ObjectWriter(TextWriter& out) : out_(&out) {}

    template <class T, class C = Codec<T>> void set(std::string_view key, const T& value) {
        if (out_ != nullptr) {
            out_->key(key);
            writeValue<T, C>(*out_, value);
            return;
        }
        object_[std::string(key)] = C::encode(value);
    }

    // None, and a value that cannot be written (a non-finite number), are left out.
    template <class T, class C = Codec<T>>
    void optional(std::string_view key, const std::optional<T>& value) {
        if (value && C::writable(*value))
            set<T, C>(key, *value);
    }

    // The tree written (nothing when writing into a text).
    Value take() { return std::move(object_); }

private:
    TextWriter* out_ = nullptr;
    Value object_ = Value::object();
};

template <class T> T decodeTapeRecord(const TapeValue& v) {
    TapeObject object(v);
    T record = T::fromJson(ObjectReader(object));
    object.checkKeysFoundOnce();
    return record;
}

template <Record T> struct Codec<T> {
    static T decode(const Parsed& v, const std::string& path) {
        return T::fromJson(ObjectReader(v, path));
    }
    static T decodeTape(const TapeValue& v) { return decodeTapeRecord<T>(v); }
    static Value encode(const T& record) {
        ObjectWriter writer;
        record.toJson(writer);
        return writer.take();
    }
    static void write(TextWriter& out, const T& record) {
        out.beginObject();
        ObjectWriter writer(out);
        record.toJson(writer);
        out.endObject();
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
    static T decodeTape(const TapeValue& v) { return decodeTapeRecord<T>(v); }
};

template <class T, class C> T decodeTapeValue(const TapeValue& value) {
    if constexpr (TapeDecodable<C>)
        return C::decodeTape(value);
    else
        return C::decode(value.tree(), std::string());
}

template <class T, class C> void writeValue(TextWriter& out, const T& value) {
    if constexpr (TextWritable<C, T>)
        C::write(out, value);
    else
        out.value(C::encode(value));
}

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

// A document parsed onto a tape (see TapeValue).
class TapeDocument {
public:
    TapeDocument();
    ~TapeDocument();
    TapeDocument(const TapeDocument&) = delete;
    TapeDocument& operator=(const TapeDocument&) = delete;

    // How many bytes after a text the parser may read (never using their
    // values).
    static constexpr std::size_t padding = 64;

    // False when the tape parser does not read the text (not JSON, a NUL
    // byte, nested deeper than parse allows, a number beyond the 64-bit
    // integers and doubles, a byte-order mark): parse then says why, or
    // reads it. padded: the padding after the text is readable memory, so
    // the text is parsed where it is instead of from a copy.
    bool parse(std::string_view text, bool padded = false);
    TapeValue root() const;

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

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

// What decode<T, C>(text) gives, value for value and error for error, read
// through the tape: several times faster on a large document, which is never
// held as a tree. A text the tape reader refuses or cannot be sure to read
// the same way is decoded by decode.
template <class T, class C = Codec<T>> T decodeLarge(std::string_view text, bool padded = false) {
    {
        TapeDocument document;
        if (document.parse(text, padded)) {
            try {
                return decodeTapeValue<T, C>(document.root());
            } catch (const DecodeError&) {
            } catch (const TapeFallback&) {
            }
        }
    }
    return decode<T, C>(text);
}

// What decodeLarge<std::vector<T>, C>(text) gives, element for element and
// error for error, handed to add one element at a time instead of held in a
// vector: a caller that keeps the elements elsewhere never has the whole
// array twice. start(count) comes first, with the number of elements; when
// the tape reader gives up part-way, start is called again and every element
// comes again, from decode's reader. Throws what decode would.
template <class T, class C = Codec<T>, class Start, class Add>
void decodeLargeEach(std::string_view text, Start&& start, Add&& add, bool padded = false) {
    {
        TapeDocument document;
        if (document.parse(text, padded)) {
            try {
                const TapeValue array = document.root();
                if (!array.isArray())
                    wrongType(array, "array");
                start(array.count());
                for (TapeValue item = array.first(); item.index() != array.end();
                     item = item.next())
                    add(decodeTapeValue<T, C>(item));
                return;
            } catch (const DecodeError&) {
            } catch (const TapeFallback&) {
            }
        }
    }
    const Parsed array = parse(text);
    if (!array.is_array())
        wrongType(array, "$", "array");
    start(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        add(C::decode(array[i], "$[" + std::to_string(i) + "]"));
}

} // namespace orvane::json
