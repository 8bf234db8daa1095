/*
 * Converts between text and JSON trees and gives decoders one way to look into an object, whether
 * it comes from a tree or from a tape. parse and parseInOrder share parseAs, which runs checkShape
 * before the parser and turns the parser's exceptions into DecodeError. leadingInteger instead
 * listens to parse events and builds no tree, so it can answer even for a damaged text. serialize
 * replaces non-finite numbers before it writes.
 */
#include "Platform/Json/JsonCore.h"

#include "Platform/Json/JsonShape.h"

#include <utility>

namespace orvane::json {

DecodeError::DecodeError(const std::string& path, const std::string& problem)
    : std::runtime_error(path + ": " + problem), path_(path), problem_(problem) {}

std::string typeName(const Parsed& value) {
    switch (value.type()) {
    case Parsed::value_t::null:
        return "null";
    case Parsed::value_t::boolean:
        return "boolean";
    // The three number kinds share one name, as JSON itself has a single number type.
    case Parsed::value_t::number_integer:
    case Parsed::value_t::number_unsigned:
    case Parsed::value_t::number_float:
        return "number";
    case Parsed::value_t::string:
        return "string";
    case Parsed::value_t::array:
        return "array";
    case Parsed::value_t::object:
        return "object";
    case Parsed::value_t::binary:
        return "binary";
    case Parsed::value_t::discarded:
        break;
    }
    return "invalid value";
}

void wrongType(const Parsed& value, const std::string& path, std::string_view expected) {
    throw DecodeError(path, "expected " + std::string(expected) + ", found " + typeName(value));
}

// Only a pointer to the value is kept, so the value must outlive the reader. The error below uses
// path_ because path has already been moved from.
ObjectReader::ObjectReader(const Parsed& value, std::string path)
    : object_(&value), path_(std::move(path)) {
    if (!value.is_object())
        wrongType(value, path_, "object");
}

ObjectReader::ObjectReader(TapeObject& object) : tape_(&object) {}

// Treats a null member like an absent one. It reads object_, so it is only for readers made from a
// tree; has checks tape_ first for that reason.
const Parsed* ObjectReader::find(std::string_view key) const {
    const auto it = object_->find(std::string(key));
    if (it == object_->end() || it->is_null())
        return nullptr;
    return &*it;
}

bool ObjectReader::has(std::string_view key) const {
    if (tape_ != nullptr)
        return tape_->find(key).has_value();
    return find(key) != nullptr;
}

const Parsed& ObjectReader::raw() const {
    if (tape_ == nullptr)
        return *object_;
    // A tape is turned into a tree on the first call and kept, so later calls cost nothing and the
    // reference lasts as long as the reader. This const method thus changes state, and sharing a
    // reader between threads would need a lock.
    if (!tree_)
        tree_ = tape_->value().tree();
    return *tree_;
}

std::string ObjectReader::childPath(std::string_view key) const {
    return path_ + "." + std::string(key);
}

// Runs before any tree is built. The depth limit also bounds the recursion of hasNonFinite and
// replaceNonFinite, which descend one call per level in a parsed tree.
void checkShape(std::string_view text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw DecodeError("$", "malformed JSON: NUL byte at offset " + std::to_string(nul));
    // Brackets inside strings do not count; an unbalanced text is left for
    // the parser to refuse.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string and a
            // bracket after it is still not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // A depth of exactly maxNesting is accepted; one level more is refused.
            if (++depth > maxNesting)
                throw DecodeError("$", "JSON nested deeper than " + std::to_string(maxNesting) +
                                           " levels");
        } else if (c == ']' || c == '}') {
            // May go below zero for a stray closing bracket, which the parser then refuses.
            --depth;
        }
    }
}

namespace {

template <class Json> Json parseAs(std::string_view text) {
    checkShape(text);
    // The specific exception types must be caught before their common base, or their own messages
    // would never be used.
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw DecodeError("$", std::string("malformed JSON: ") + error.what());
    } catch (const nlohmann::json::out_of_range&) {
        // A number that no integer or double holds. The parser's message
        // quotes the number whole, which may run to any length.
        throw DecodeError("$", "number out of range");
    } catch (const nlohmann::json::exception& error) {
        throw DecodeError("$", std::string("unreadable JSON: ") + error.what());
    }
}

} // namespace

Parsed parse(std::string_view text) {
    return parseAs<Parsed>(text);
}

Value parseInOrder(std::string_view text) {
    return parseAs<Value>(text);
}

namespace {

// Reads the events of a document up to the first fault, noting the integer
// under one key of the top-level object.
class LeadingIntegerReader : public nlohmann::json_sax<Parsed> {
public:
    // Only a view of the key is kept, so its text must outlive the reader.
    explicit LeadingIntegerReader(std::string_view key) : key_(key) {}
    std::optional<std::int64_t> found() const { return found_; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t n) override { return integer(n); }
    // The parser reports non-negative integers here and negative ones through number_integer; both
    // must reach integer. A number written as 5.0 arrives as a float and is not taken.
    bool number_unsigned(number_unsigned_t n) override { return integer(n); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // Only depth 1 counts: for the key "id", {"a":{"id":1},"id":7} gives 7.
    bool key(string_t& name) override {
        atKey_ = depth_ == 1 && name == key_;
        return true;
    }
    // Stops at the fault but keeps what was found, so {"id":3,"list":[ still gives 3.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }

private:
    bool open(bool object) {
        if (depth_ == 0 && !object)
            return false; // not an object document
        ++depth_;
        // The key's value is a container, so the integers inside are not its own: {"id":[5]} finds
        // nothing.
        atKey_ = false;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool value() {
        if (depth_ == 0)
            return false;
        atKey_ = false;
        return true;
    }
    template <class Number> bool integer(Number n) {
        if (depth_ == 0)
            return false;
        // The first value that fits wins, and later duplicates are ignored. An unsigned number
        // above the int64 range is passed over instead of wrapping to a negative one.
        if (atKey_ && !found_ && std::in_range<std::int64_t>(n))
            found_ = static_cast<std::int64_t>(n);
        atKey_ = false;
        return true;
    }

    std::string_view key_;
    int depth_ = 0;
    bool atKey_ = false;
    std::optional<std::int64_t> found_;
};

} // namespace

std::optional<std::int64_t> leadingInteger(std::string_view text, std::string_view key) {
    // Finding the integer does not stop the reading, which runs to the end of the text or the
    // first fault.
    LeadingIntegerReader reader(key);
    try {
        (void)Parsed::sax_parse(text.begin(), text.end(), &reader);
    } catch (const nlohmann::json::exception&) {
    }
    return reader.found();
}

namespace {

// The library would write a non-finite number as null, which a required key refuses on reading; 0
// keeps it a number.
template <class Json> void replaceNonFinite(Json& value) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.template get<double>()))
            value = 0;
    } else if (value.is_structured()) {
        for (auto& child : value)
            replaceNonFinite(child);
    }
}

template <class Json> bool hasNonFinite(const Json& value) {
    if (value.is_number_float())
        return !std::isfinite(value.template get<double>());
    if (value.is_structured())
        for (const auto& child : value)
            if (hasNonFinite(child))
                return true;
    return false;
}

} // namespace

namespace {

template <class Json> std::string serializeAny(const Json& value, int indent) {
    const auto dump = [indent](const Json& v) {
        // Invalid UTF-8 in a string is written as the replacement character; the default handler
        // would throw. A negative indent puts everything on one line.
        return v.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (!hasNonFinite(value))
        return dump(value);
    // The argument is const, so the replacement works on a copy, made only when hasNonFinite found
    // something to replace.
    Json copy = value;
    replaceNonFinite(copy);
    return dump(copy);
}

} // namespace

std::string serialize(const Value& value, int indent) {
    return serializeAny(value, indent);
}
std::string serialize(const Parsed& value, int indent) {
    return serializeAny(value, indent);
}

} // namespace orvane::json
