// A value that one argument of a message can hold: nil, the property-list
// kinds (null, number, string, data, date, array, dictionary), an open file,
// a listener endpoint, an error, or an object of a class of its own (Codable).
#pragma once

#include "Linkwell/Endpoint.h"
#include "Linkwell/FileHandle.h"
#include "Linkwell/RemoteError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace linkwell {

class Codable;

// How deeply arrays, dictionaries and objects may nest in anything decoded,
// whether from an archive or from JSON: deeper input cannot come from an
// honest peer and would only spend stack.
inline constexpr int maximumNestingDepth = 200;

// Seconds since 1 January 1970, UTC.
struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
};

class Object {
public:
    enum class Kind {
        nil,
        null,
        number,
        string,
        data,
        date,
        array,
        dictionary,
        fileHandle,
        endpoint,
        error,
        custom
    };
    using Array = std::vector<Object>;
    using Dictionary = std::map<std::string, Object>;
    using Bytes = std::vector<std::uint8_t>;

    Object() = default; // nil
    static Object null();
    static Object boolean(bool value);
    static Object integer(std::int64_t value);
    static Object real(double value);
    static Object string(std::string value);
    static Object data(Bytes value);
    static Object date(Date value);
    static Object array(Array value);
    static Object dictionary(Dictionary value);
    static Object fileHandle(FileHandle value);
    static Object endpoint(Endpoint value);
    static Object error(RemoteError value);
    // An object of a class of its own; nil when value is null.
    static Object custom(std::shared_ptr<const Codable> value);

    Kind kind() const;
    bool isNil() const { return kind() == Kind::nil; }
    // The wire class name ("String", "Array", …, or the custom class's own);
    // empty for nil.
    std::string_view className() const;

    // Accessors answer nothing (a null pointer or nullopt) for another kind.
    // Those answering a pointer into the object exist for named objects only:
    // on a temporary the pointer would dangle as soon as the statement ends.
    std::optional<bool> asBoolean() const;         // a number made from a Boolean
    std::optional<std::int64_t> asInteger() const; // an integral number
    std::optional<double> asReal() const;          // any number
    bool isBooleanNumber() const;
    const std::string* asString() const&;
    const Bytes* asData() const&;
    const Date* asDate() const&;
    const Array* asArray() const&;
    const Dictionary* asDictionary() const&;
    const FileHandle* asFileHandle() const&;
    const Endpoint* asEndpoint() const&;
    const RemoteError* asError() const&;
    const std::shared_ptr<const Codable>* asCustom() const&;
    const std::string* asString() const&& = delete;
    const Bytes* asData() const&& = delete;
    const Date* asDate() const&& = delete;
    const Array* asArray() const&& = delete;
    const Dictionary* asDictionary() const&& = delete;
    const FileHandle* asFileHandle() const&& = delete;
    const Endpoint* asEndpoint() const&& = delete;
    const RemoteError* asError() const&& = delete;
    const std::shared_ptr<const Codable>* asCustom() const&& = delete;
    template <class T> std::shared_ptr<const T> as() const {
        auto* custom = asCustom();
        return custom ? std::dynamic_pointer_cast<const T>(*custom) : nullptr;
    }

    // JSON maps onto the property-list kinds: object → dictionary, array,
    // string, number (integers stay integers), Boolean → number, null → null.
    // Nil for a value nested deeper than maximumNestingDepth.
    static Object fromJSON(const nlohmann::json& value);
    // The reverse; nothing when the object (or anything inside it) is nil,
    // data, a date, a file, an endpoint, an error or a custom object.
    std::optional<nlohmann::json> toJSON() const;

    // Deep equality for the property-list kinds; files, endpoints and custom
    // objects compare by identity.
    bool operator==(const Object& other) const;

private:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Number = std::variant<bool, std::int64_t, double>;
    using Storage = std::variant<std::monostate, Null, Number, std::string, Bytes, Date,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>,
                                 FileHandle, Endpoint, RemoteError, std::shared_ptr<const Codable>>;
    explicit Object(Storage storage) : storage_(std::move(storage)) {}

    Storage storage_;
};

} // namespace linkwell
