// Keyed coding of objects for the wire, against sets of allowed classes: a
// receiver decodes only the classes it names for an argument, and a class of
// its own reads its fields by key, each with the classes it accepts.
#pragma once

#include "Linkwell/Object.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell {

class KeyedArchiver;
class KeyedUnarchiver;
class WireClass;
namespace detail {
struct CodingAccess;
}

// A class whose objects travel by keyed coding. Subclasses keep value
// semantics: the receiving side always makes a fresh object.
class Codable {
public:
    virtual ~Codable() = default;
    virtual const WireClass& wireClass() const = 0;
    virtual void encode(KeyedArchiver& archiver) const = 0;
};

// The run-time identity of a class on the wire: its name, the same in every
// process, and for a Codable class the decoder that makes its objects.
class WireClass {
public:
    // Answers the decoded object, or null to refuse the archive.
    using Decoder = std::function<std::shared_ptr<const Codable>(const KeyedUnarchiver&)>;

    WireClass(std::string name, Decoder decoder);
    WireClass(const WireClass&) = delete;
    WireClass& operator=(const WireClass&) = delete;

    const std::string& name() const { return name_; }
    bool isBuiltIn() const { return !decoder_; }
    std::shared_ptr<const Codable> decode(const KeyedUnarchiver& unarchiver) const;

    // The built-in classes, one for each kind of Object but nil and custom.
    static const WireClass& null();
    static const WireClass& number();
    static const WireClass& string();
    static const WireClass& data();
    static const WireClass& date();
    static const WireClass& array();
    static const WireClass& dictionary();
    static const WireClass& fileHandle();
    static const WireClass& endpoint();
    static const WireClass& error();
    // The built-in class of a kind; null for nil and custom.
    static const WireClass* builtIn(Object::Kind kind);

private:
    std::string name_;
    Decoder decoder_;
};

// The classes one argument may carry. A set applies to the whole object: an
// array or dictionary is accepted only when its own class and the class of
// everything inside it are in the set. Nil is always accepted.
class ClassSet {
public:
    ClassSet() = default;
    ClassSet(std::initializer_list<const WireClass*> classes);

    bool contains(std::string_view name) const { return find(name) != nullptr; }
    const WireClass* find(std::string_view name) const;
    ClassSet adding(const ClassSet& other) const;
    std::vector<std::string> names() const;

    // string, number, data, date, array, dictionary and null.
    static ClassSet propertyList();

private:
    std::vector<const WireClass*> classes_;
};

// Thrown when an object cannot be put on the wire (for example a number that
// is not finite, or more descriptors than one message carries).
struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown when a received archive is malformed or names a class not allowed.
struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The descriptors that travel beside one message. Encoding appends
// duplicates; decoding takes each one out once.
class DescriptorTable {
public:
    static constexpr std::size_t maximumCount = 250; // below the kernel's SCM_RIGHTS limit

    std::size_t add(int fd);          // dups fd; throws EncodingError
    UniqueFd take(std::size_t index); // throws DecodingError when absent or taken
    void adopt(std::vector<UniqueFd> fds) { fds_ = std::move(fds); }
    std::vector<UniqueFd>& descriptors() { return fds_; }
    std::size_t size() const { return fds_.size(); }

private:
    std::vector<UniqueFd> fds_;
};

// The archive form of objects (JSON; descriptors go to the table).
nlohmann::json archive(const Object& object, DescriptorTable& descriptors);
Object unarchive(const nlohmann::json& archive, const ClassSet& allowed,
                 DescriptorTable& descriptors);

// Writes the fields of one Codable object.
class KeyedArchiver {
public:
    void encodeInteger(const std::string& key, std::int64_t value);
    void encodeDouble(const std::string& key, double value); // throws EncodingError if not finite
    void encodeBool(const std::string& key, bool value);
    void encodeObject(const std::string& key, const Object& value);

private:
    friend struct detail::CodingAccess;
    KeyedArchiver(DescriptorTable& descriptors, int depth)
        : descriptors_(descriptors), depth_(depth) {}
    nlohmann::json fields_ = nlohmann::json::object();
    DescriptorTable& descriptors_;
    int depth_;
};

// Reads the fields of one Codable object. Every read answers nothing for a
// missing key or a value of another type, so each class chooses its default.
class KeyedUnarchiver {
public:
    bool contains(const std::string& key) const;
    std::optional<std::int64_t> decodeInteger(const std::string& key) const;
    std::optional<double> decodeDouble(const std::string& key) const;
    std::optional<bool> decodeBool(const std::string& key) const;
    // Nil when the key is missing, holds nil, or holds an object that is
    // malformed or of a class outside allowed.
    Object decodeObject(const std::string& key, const ClassSet& allowed) const;

private:
    friend struct detail::CodingAccess;
    KeyedUnarchiver(const nlohmann::json& fields, DescriptorTable& descriptors, int depth)
        : fields_(fields), descriptors_(descriptors), depth_(depth) {}
    const nlohmann::json& fields_;
    DescriptorTable& descriptors_;
    int depth_;
};

} // namespace linkwell
