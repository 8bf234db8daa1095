/*
 * Builds, inspects, compares and converts values held in one variant, whose active alternative
 * decides the kind. Arrays and dictionaries sit behind shared pointers to const, so copying an
 * Object shares them and no copy can change another. Conversion to and from JSON recurses through
 * these containers, and one item that cannot be converted makes the whole conversion fail.
 */
#include "Linkwell/Object.h"

#include "Linkwell/Coding.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace linkwell {

Object Object::null() {
    return Object(Storage(Null{}));
}
Object Object::boolean(bool value) {
    // Stored as the bool alternative of Number, which keeps true apart from the integer 1 in
    // accessors, JSON and comparison.
    return Object(Storage(Number(value)));
}
Object Object::integer(std::int64_t value) {
    return Object(Storage(Number(value)));
}
Object Object::real(double value) {
    return Object(Storage(Number(value)));
}
Object Object::string(std::string value) {
    return Object(Storage(std::move(value)));
}
Object Object::data(Bytes value) {
    return Object(Storage(std::move(value)));
}
Object Object::date(Date value) {
    return Object(Storage(value));
}
Object Object::array(Array value) {
    return Object(Storage(std::make_shared<const Array>(std::move(value))));
}
Object Object::dictionary(Dictionary value) {
    return Object(Storage(std::make_shared<const Dictionary>(std::move(value))));
}
Object Object::fileHandle(FileHandle value) {
    return Object(Storage(std::move(value)));
}
Object Object::endpoint(Endpoint value) {
    return Object(Storage(std::move(value)));
}
Object Object::error(RemoteError value) {
    return Object(Storage(std::move(value)));
}
Object Object::custom(std::shared_ptr<const Codable> value) {
    // Turning null into nil here means a custom object always holds a pointer that className can
    // dereference.
    if (!value)
        return Object();
    return Object(Storage(std::move(value)));
}

Object::Kind Object::kind() const {
    // The order must match the alternatives of Storage, as the variant index picks the entry: a
    // Number has index 2 and kinds[2] is number. A new alternative needs its kind at the same
    // position.
    static constexpr Kind kinds[] = {
        Kind::nil,   Kind::null,       Kind::number,     Kind::string,   Kind::data,  Kind::date,
        Kind::array, Kind::dictionary, Kind::fileHandle, Kind::endpoint, Kind::error, Kind::custom};
    return kinds[storage_.index()];
}

std::string_view Object::className() const {
    // A custom object names its own class, so it is asked before the table of built-in classes.
    if (auto* custom = asCustom())
        return (*custom)->wireClass().name();
    if (auto* builtIn = WireClass::builtIn(kind()))
        return builtIn->name();
    return {};
}

std::optional<bool> Object::asBoolean() const {
    auto* number = std::get_if<Number>(&storage_);
    if (!number)
        return std::nullopt;
    // Numbers are not read as truth values: integer 1 gives nothing.
    if (auto* b = std::get_if<bool>(number))
        return *b;
    return std::nullopt;
}

bool Object::isBooleanNumber() const {
    return asBoolean().has_value();
}

std::optional<std::int64_t> Object::asInteger() const {
    auto* number = std::get_if<Number>(&storage_);
    if (!number)
        return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(number))
        return *i;
    // A real counts as an integer only if nothing is lost: 3.0 gives 3, while 3.5, NaN and
    // infinity give nothing. The range is tested before the cast because casting a double outside
    // it is undefined. The lower bound, -2^63, is itself allowed.
    if (auto* d = std::get_if<double>(number)) {
        // 2^63 itself is not representable as int64.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> Object::asReal() const {
    auto* number = std::get_if<Number>(&storage_);
    if (!number)
        return std::nullopt;
    // Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992. A
    // Boolean matches neither test and gives nothing.
    if (auto* i = std::get_if<std::int64_t>(number))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(number))
        return *d;
    return std::nullopt;
}

const std::string* Object::asString() const& {
    return std::get_if<std::string>(&storage_);
}
const Object::Bytes* Object::asData() const& {
    return std::get_if<Bytes>(&storage_);
}
const Date* Object::asDate() const& {
    return std::get_if<Date>(&storage_);
}
const Object::Array* Object::asArray() const& {
    auto* p = std::get_if<std::shared_ptr<const Array>>(&storage_);
    // Yields the shared container itself rather than a copy, so the pointer is good only while
    // some Object still holds that container.
    return p ? p->get() : nullptr;
}
const Object::Dictionary* Object::asDictionary() const& {
    auto* p = std::get_if<std::shared_ptr<const Dictionary>>(&storage_);
    return p ? p->get() : nullptr;
}
const FileHandle* Object::asFileHandle() const& {
    return std::get_if<FileHandle>(&storage_);
}
const Endpoint* Object::asEndpoint() const& {
    return std::get_if<Endpoint>(&storage_);
}
const RemoteError* Object::asError() const& {
    return std::get_if<RemoteError>(&storage_);
}
const std::shared_ptr<const Codable>* Object::asCustom() const& {
    return std::get_if<std::shared_ptr<const Codable>>(&storage_);
}

namespace {

// Nothing once the value nests deeper than the limit.
std::optional<Object> objectFromJSON(const nlohmann::json& value, int depth) {
    using json = nlohmann::json;
    // The outermost value has depth 0, so an item at depth 200 still converts and one at 201 stops
    // everything. nullopt is kept apart from nil, which a discarded value yields without stopping
    // the conversion.
    if (depth > maximumNestingDepth)
        return std::nullopt;
    switch (value.type()) {
    case json::value_t::null:
        return Object::null();
    case json::value_t::boolean:
        return Object::boolean(value.get<bool>());
    case json::value_t::number_integer:
        return Object::integer(value.get<std::int64_t>());
    // The library keeps non-negative integers it parses as unsigned. 9223372036854775807 still
    // fits and stays an integer; 9223372036854775808 becomes a real, which may round larger
    // values.
    case json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Object::integer(static_cast<std::int64_t>(u));
        return Object::real(static_cast<double>(u));
    }
    case json::value_t::number_float:
        return Object::real(value.get<double>());
    case json::value_t::string:
        return Object::string(value.get<std::string>());
    case json::value_t::array: {
        Object::Array items;
        items.reserve(value.size());
        for (const auto& item : value) {
            auto converted = objectFromJSON(item, depth + 1);
            if (!converted)
                return std::nullopt;
            items.push_back(std::move(*converted));
        }
        return Object::array(std::move(items));
    }
    case json::value_t::object: {
        Object::Dictionary entries;
        for (const auto& [key, item] : value.items()) {
            auto converted = objectFromJSON(item, depth + 1);
            if (!converted)
                return std::nullopt;
            entries.emplace(key, std::move(*converted));
        }
        return Object::dictionary(std::move(entries));
    }
    // JSON text has no binary type, so this arises only from values built in memory or read from a
    // binary format. toJSON does not turn data back.
    case json::value_t::binary:
        return Object::data(Object::Bytes(value.get_binary().begin(), value.get_binary().end()));
    // The library's mark for input that failed to parse with exceptions turned off; it ends up as
    // nil.
    case json::value_t::discarded:
        break;
    }
    return Object();
}

} // namespace

Object Object::fromJSON(const nlohmann::json& value) {
    return objectFromJSON(value, 0).value_or(Object());
}

std::optional<nlohmann::json> Object::toJSON() const {
    using json = nlohmann::json;
    switch (kind()) {
    case Kind::null:
        return json(nullptr);
    case Kind::number: {
        const auto& number = std::get<Number>(storage_);
        // Each alternative keeps its own JSON type, so true does not turn into 1, nor the real 4.0
        // into an integer.
        if (auto* b = std::get_if<bool>(&number))
            return json(*b);
        if (auto* i = std::get_if<std::int64_t>(&number))
            return json(*i);
        return json(std::get<double>(number));
    }
    case Kind::string:
        return json(*asString());
    case Kind::array: {
        // Starting from an explicit array makes an empty one come out as [] and not as null; the
        // object below does the same for {}.
        json items = json::array();
        for (const auto& item : *asArray()) {
            auto converted = item.toJSON();
            if (!converted)
                return std::nullopt;
            items.push_back(std::move(*converted));
        }
        return items;
    }
    case Kind::dictionary: {
        json entries = json::object();
        for (const auto& [key, item] : *asDictionary()) {
            auto converted = item.toJSON();
            if (!converted)
                return std::nullopt;
            entries[key] = std::move(*converted);
        }
        return entries;
    }
    // Nil lands here, unlike null, which has a JSON form.
    default:
        return std::nullopt;
    }
}

bool Object::operator==(const Object& other) const {
    if (storage_.index() != other.storage_.index())
        return false;
    // Containers must be handled before the final comparison, which would compare their shared
    // pointers and call two equal arrays built separately different.
    if (auto* a = asArray())
        return *a == *other.asArray();
    if (auto* d = asDictionary())
        return *d == *other.asDictionary();
    if (auto* n = std::get_if<Number>(&storage_)) {
        // An integer and a double of the same value are one number.
        const auto& m = std::get<Number>(other.storage_);
        // Index 0 is the bool alternative. If either side is a Boolean, both must be, with the
        // same value, so true differs from the integer 1, while integer 2 and real 2.0 go on to
        // compare equal as reals.
        if (n->index() == 0 || m.index() == 0)
            return *n == m;
        return asReal() == other.asReal();
    }
    // For a custom object this compares the shared pointers, so two objects with the same contents
    // are still different.
    return storage_ == other.storage_;
}

} // namespace linkwell
