/*
 * Turns objects into JSON and back, with file descriptors carried in a table beside the text. Both
 * directions recurse through CodingAccess: archive() writes an object under its class name, and
 * unarchive() looks that name up in the caller's set of allowed classes before it reads the
 * content. A custom object gets a KeyedArchiver or KeyedUnarchiver, whose object fields go back
 * into the same recursion one level deeper. For a descriptor the JSON holds only an index into the
 * DescriptorTable, so one table must serve all parts of a message.
 */
#include "Linkwell/Coding.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>

namespace linkwell {
namespace {

using json = nlohmann::json;

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Object::Bytes& bytes) {
    std::string out;
    // Every started group of three bytes gives four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8. The loop takes the whole groups, and the one or two bytes left over are padded with '='
    // below.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = bytes[i] << 16;
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The length must be a multiple of four, and '=' counts only as padding at the very end, since
// anywhere else value() answers -1 and the whole text is refused. Empty text gives empty bytes,
// not a refusal.
std::optional<Object::Bytes> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    Object::Bytes out;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=')
            pad = text[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (int j = 0; j < 4; ++j) {
            // Padding positions count as zero bits, so "TQ==" gives v = 0x4D0000 with pad 2, and
            // only the top byte 0x4D is kept.
            int d = j >= 4 - pad ? 0 : value(text[i + j]);
            if (d < 0)
                return std::nullopt;
            v = (v << 6) | static_cast<unsigned>(d);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(v & 255));
    }
    return out;
}

// Answers a pointer into object, so it is good only while that JSON lives unchanged. A value that
// is not an object has no members, which gives null too.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

namespace detail {

// Builds and reads archives; friend of the keyed coders.
struct CodingAccess {
    // depth counts the levels above this object and bounds the recursion; nested items go down
    // with depth + 1. unarchive() applies the same limit, so what passes here is not too deep for
    // the reader.
    static json archive(const Object& object, DescriptorTable& descriptors, int depth) {
        if (depth > maximumNestingDepth)
            throw EncodingError("object nested too deeply");
        using Kind = Object::Kind;
        std::string name(object.className());
        switch (object.kind()) {
        case Kind::nil:
            return json(nullptr);
        case Kind::null:
            return json{{"c", name}};
        case Kind::number: {
            // Booleans are tried first because they share the number kind; on the way back
            // unarchive() tells them apart by the JSON type of "v".
            if (auto b = object.asBoolean())
                return json{{"c", name}, {"v", *b}};
            // Integers stay integers; doubles keep their kind even when integral.
            if (auto i = object.asInteger(); i && object.toJSON()->is_number_integer())
                return json{{"c", name}, {"v", *i}};
            double d = *object.asReal();
            // JSON has no form for infinity or NaN. The library would write null, which the reader
            // then refuses as a number, so the sender hears of it here instead.
            if (!std::isfinite(d))
                throw EncodingError("a number that is not finite cannot be sent");
            return json{{"c", name}, {"v", d}};
        }
        case Kind::string:
            return json{{"c", name}, {"v", *object.asString()}};
        case Kind::data:
            return json{{"c", name}, {"v", base64Encode(*object.asData())}};
        case Kind::date: {
            double d = object.asDate()->secondsSince1970;
            if (!std::isfinite(d))
                throw EncodingError("a date that is not finite cannot be sent");
            return json{{"c", name}, {"v", d}};
        }
        case Kind::array: {
            json items = json::array();
            for (const auto& item : *object.asArray()) {
                // A nil item would be archived as a plain null, which unarchive() refuses inside
                // arrays and dictionaries, so the error is raised on the sending side.
                if (item.isNil())
                    throw EncodingError("an array cannot hold nil");
                items.push_back(archive(item, descriptors, depth + 1));
            }
            return json{{"c", name}, {"v", std::move(items)}};
        }
        case Kind::dictionary: {
            json entries = json::object();
            for (const auto& [key, item] : *object.asDictionary()) {
                if (item.isNil())
                    throw EncodingError("a dictionary cannot hold nil");
                entries[key] = archive(item, descriptors, depth + 1);
            }
            return json{{"c", name}, {"v", std::move(entries)}};
        }
        case Kind::fileHandle:
            return json{{"c", name}, {"fd", descriptors.add(object.asFileHandle()->fd())}};
        case Kind::endpoint:
            return json{{"c", name}, {"fd", descriptors.add(object.asEndpoint()->socket())}};
        case Kind::error: {
            const auto& e = *object.asError();
            return json{{"c", name},
                        {"domain", e.domain},
                        {"code", e.code},
                        {"description", e.localizedDescription}};
        }
        case Kind::custom: {
            // The archiver starts at depth + 1 and encodeObject() uses that depth as it is, so a
            // field of a custom object counts as one level below it.
            KeyedArchiver archiver(descriptors, depth + 1);
            (*object.asCustom())->encode(archiver);
            return json{{"c", name}, {"k", std::move(archiver.fields_)}};
        }
        }
        throw EncodingError("unknown object kind");
    }

    // Nil is accepted before any class is looked up. Anything else must be a JSON object whose "c"
    // is found in allowed, and the WireClass found there decides how the rest is read. Malformed
    // input ends in DecodingError.
    static Object unarchive(const json& archive, const ClassSet& allowed,
                            DescriptorTable& descriptors, int depth) {
        if (depth > maximumNestingDepth)
            throw DecodingError("archive nested too deeply");
        if (archive.is_null())
            return Object();
        if (!archive.is_object())
            throw DecodingError("an archived object is not a JSON object");
        const json* className = member(archive, "c");
        if (!className || !className->is_string())
            throw DecodingError("an archived object names no class");
        const auto& name = className->get_ref<const std::string&>();
        const WireClass* wireClass = allowed.find(name);
        if (!wireClass)
            throw DecodingError("class \"" + name + "\" is not allowed here");
        const json* value = member(archive, "v");

        // A custom class reads its own fields and names the allowed classes for each, so allowed
        // is not handed down. The unarchiver only refers to the JSON and the table, so a decoder
        // must not keep it past this call.
        if (!wireClass->isBuiltIn()) {
            const json* fields = member(archive, "k");
            if (!fields || !fields->is_object())
                throw DecodingError("archive of \"" + name + "\" has no fields");
            KeyedUnarchiver unarchiver(*fields, descriptors, depth + 1);
            auto decoded = wireClass->decode(unarchiver);
            if (!decoded)
                throw DecodingError("archive of \"" + name + "\" was refused by its class");
            return Object::custom(std::move(decoded));
        }
        // Built-in classes are told apart by address. This works because each accessor answers one
        // object for the whole process; a second WireClass named "Null" would not match.
        if (wireClass == &WireClass::null())
            return Object::null();
        if (wireClass == &WireClass::number()) {
            if (!value)
                throw DecodingError("number without value");
            if (value->is_boolean())
                return Object::boolean(value->get<bool>());
            if (value->is_number())
                return Object::fromJSON(*value);
            throw DecodingError("number holds no number");
        }
        if (wireClass == &WireClass::string()) {
            if (!value || !value->is_string())
                throw DecodingError("string holds no text");
            return Object::string(value->get<std::string>());
        }
        if (wireClass == &WireClass::data()) {
            std::optional<Object::Bytes> bytes;
            if (value && value->is_string())
                bytes = base64Decode(value->get_ref<const std::string&>());
            if (!bytes)
                throw DecodingError("data holds no base64 text");
            return Object::data(std::move(*bytes));
        }
        if (wireClass == &WireClass::date()) {
            if (!value || !value->is_number())
                throw DecodingError("date holds no number");
            return Object::date(Date{value->get<double>()});
        }
        if (wireClass == &WireClass::array()) {
            if (!value || !value->is_array())
                throw DecodingError("array holds no items");
            Object::Array items;
            items.reserve(value->size());
            for (const auto& item : *value) {
                // Items are checked against the same set as the array, so a set with array but not
                // string accepts an empty array and refuses one holding text.
                auto decoded = unarchive(item, allowed, descriptors, depth + 1);
                if (decoded.isNil())
                    throw DecodingError("an array cannot hold nil");
                items.push_back(std::move(decoded));
            }
            return Object::array(std::move(items));
        }
        if (wireClass == &WireClass::dictionary()) {
            if (!value || !value->is_object())
                throw DecodingError("dictionary holds no entries");
            Object::Dictionary entries;
            for (const auto& [key, item] : value->items()) {
                auto decoded = unarchive(item, allowed, descriptors, depth + 1);
                if (decoded.isNil())
                    throw DecodingError("a dictionary cannot hold nil");
                entries.emplace(key, std::move(decoded));
            }
            return Object::dictionary(std::move(entries));
        }
        if (wireClass == &WireClass::fileHandle() || wireClass == &WireClass::endpoint()) {
            const json* index = member(archive, "fd");
            // The unsigned test keeps out negative numbers before the conversion to an index;
            // take() then checks the upper bound and refuses a descriptor that another object has
            // already claimed.
            if (!index || !index->is_number_unsigned())
                throw DecodingError("descriptor object names no descriptor");
            UniqueFd fd = descriptors.take(index->get<std::size_t>());
            if (wireClass == &WireClass::fileHandle())
                return Object::fileHandle(FileHandle::adopt(std::move(fd)));
            return Object::endpoint(Endpoint::adopt(std::move(fd)));
        }
        if (wireClass == &WireClass::error()) {
            const json* domain = member(archive, "domain");
            const json* code = member(archive, "code");
            const json* description = member(archive, "description");
            if (!domain || !domain->is_string() || !code || !code->is_number_integer() ||
                !description || !description->is_string())
                throw DecodingError("malformed error");
            return Object::error(RemoteError{domain->get<std::string>(), code->get<std::int64_t>(),
                                             description->get<std::string>()});
        }
        throw DecodingError("unknown built-in class");
    }
};

} // namespace detail

// An empty decoder is what marks a class as built in, so a Codable class must pass one.
WireClass::WireClass(std::string name, Decoder decoder)
    : name_(std::move(name)), decoder_(std::move(decoder)) {}

std::shared_ptr<const Codable> WireClass::decode(const KeyedUnarchiver& unarchiver) const {
    return decoder_ ? decoder_(unarchiver) : nullptr;
}

// Each accessor owns one static object, made on first use. unarchive() compares its address and
// ClassSet keeps a pointer to it, so it must stay a single object that lives as long as the
// process.
#define LINKWELL_BUILT_IN(function, text)                                                          \
    const WireClass& WireClass::function() {                                                       \
        static const WireClass instance(text, nullptr);                                            \
        return instance;                                                                           \
    }
LINKWELL_BUILT_IN(null, "Null")
LINKWELL_BUILT_IN(number, "Number")
LINKWELL_BUILT_IN(string, "String")
LINKWELL_BUILT_IN(data, "Data")
LINKWELL_BUILT_IN(date, "Date")
LINKWELL_BUILT_IN(array, "Array")
LINKWELL_BUILT_IN(dictionary, "Dictionary")
LINKWELL_BUILT_IN(fileHandle, "FileHandle")
LINKWELL_BUILT_IN(endpoint, "Endpoint")
LINKWELL_BUILT_IN(error, "Error")
#undef LINKWELL_BUILT_IN

const WireClass* WireClass::builtIn(Object::Kind kind) {
    using Kind = Object::Kind;
    switch (kind) {
    case Kind::null:
        return &null();
    case Kind::number:
        return &number();
    case Kind::string:
        return &string();
    case Kind::data:
        return &data();
    case Kind::date:
        return &date();
    case Kind::array:
        return &array();
    case Kind::dictionary:
        return &dictionary();
    case Kind::fileHandle:
        return &fileHandle();
    case Kind::endpoint:
        return &endpoint();
    case Kind::error:
        return &error();
    case Kind::nil:
    case Kind::custom:
        break;
    }
    return nullptr;
}

// Null pointers are passed over, so an answer of builtIn() can be listed unchecked. For two
// classes of one name the first is kept. Only pointers are stored, so each class must outlive the
// set.
ClassSet::ClassSet(std::initializer_list<const WireClass*> classes) {
    for (auto* c : classes)
        if (c && !contains(c->name()))
            classes_.push_back(c);
}

const WireClass* ClassSet::find(std::string_view name) const {
    for (auto* c : classes_)
        if (c->name() == name)
            return c;
    return nullptr;
}

ClassSet ClassSet::adding(const ClassSet& other) const {
    ClassSet result = *this;
    for (auto* c : other.classes_)
        if (!result.contains(c->name()))
            result.classes_.push_back(c);
    return result;
}

std::vector<std::string> ClassSet::names() const {
    std::vector<std::string> names;
    for (auto* c : classes_)
        names.push_back(c->name());
    return names;
}

ClassSet ClassSet::propertyList() {
    return ClassSet{&WireClass::string(), &WireClass::number(), &WireClass::data(),
                    &WireClass::date(),   &WireClass::array(),  &WireClass::dictionary(),
                    &WireClass::null()};
}

// Returns the index that the archive stores: 0 for the first descriptor, 249 for the last one
// allowed. The copy is made close-on-exec, and a negative fd or a failed duplication is reported
// as the same error.
std::size_t DescriptorTable::add(int fd) {
    if (fds_.size() >= maximumCount)
        throw EncodingError("too many descriptors for one message");
    UniqueFd copy(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        throw EncodingError("a descriptor to send cannot be duplicated");
    fds_.push_back(std::move(copy));
    return fds_.size() - 1;
}

// Moves the descriptor out and leaves its slot empty, so the indexes of the others stay as they
// are and a second take of the same index throws.
UniqueFd DescriptorTable::take(std::size_t index) {
    if (index >= fds_.size() || !fds_[index])
        throw DecodingError("a descriptor the message names is missing");
    return std::move(fds_[index]);
}

nlohmann::json archive(const Object& object, DescriptorTable& descriptors) {
    return detail::CodingAccess::archive(object, descriptors, 0);
}

Object unarchive(const nlohmann::json& archive, const ClassSet& allowed,
                 DescriptorTable& descriptors) {
    return detail::CodingAccess::unarchive(archive, allowed, descriptors, 0);
}

void KeyedArchiver::encodeInteger(const std::string& key, std::int64_t value) {
    fields_[key] = value;
}

void KeyedArchiver::encodeDouble(const std::string& key, double value) {
    if (!std::isfinite(value))
        throw EncodingError("field \"" + key + "\" is not a finite number");
    fields_[key] = value;
}

void KeyedArchiver::encodeBool(const std::string& key, bool value) {
    fields_[key] = value;
}

void KeyedArchiver::encodeObject(const std::string& key, const Object& value) {
    fields_[key] = detail::CodingAccess::archive(value, descriptors_, depth_);
}

bool KeyedUnarchiver::contains(const std::string& key) const {
    return fields_.contains(key);
}

// A JSON boolean is refused here, while a number with a fraction or out of range is left to
// asInteger() to judge.
std::optional<std::int64_t> KeyedUnarchiver::decodeInteger(const std::string& key) const {
    const json* value = member(fields_, key.c_str());
    if (!value || !value->is_number())
        return std::nullopt;
    return Object::fromJSON(*value).asInteger();
}

// Integers are accepted as well and converted, so a stored 5 reads as 5.0.
std::optional<double> KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const json* value = member(fields_, key.c_str());
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> KeyedUnarchiver::decodeBool(const std::string& key) const {
    const json* value = member(fields_, key.c_str());
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

Object KeyedUnarchiver::decodeObject(const std::string& key, const ClassSet& allowed) const {
    const json* value = member(fields_, key.c_str());
    if (!value || !(value->is_object() || value->is_null()))
        return Object();
    // The nesting limit ends up here as well as refused classes. Descriptors taken before the
    // failure stay taken: if an array's first item claimed index 0 and its second is refused,
    // index 0 is gone for later fields.
    try {
        return detail::CodingAccess::unarchive(*value, allowed, descriptors_, depth_);
    } catch (const DecodingError&) {
        return Object();
    }
}

} // namespace linkwell
