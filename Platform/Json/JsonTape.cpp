// The tape reader: simdjson's DOM parser, whose tape this file reads. The
// tape is one 64-bit word per value, the type character in the top byte:
//   'r' the root (first and last word), '[' / '{' an array / object whose
//   low 32 bits give the position just past its closing ']' / '}' and whose
//   bits 32-55 count its elements (saturating); '"' a string, the low 56
//   bits an offset into the string buffer, which holds a 32-bit length, the
//   bytes and a NUL; 'l' / 'u' / 'd' a signed / unsigned integer or a
//   double in the next word; 't', 'f', 'n' the literals.
// Only this file includes simdjson: its header is large, and everything
// else sees TapeValue.
#include "Platform/Json/JsonCore.h"
#include "Platform/Json/JsonShape.h"

#include <cstring>
#include <simdjson.h>

namespace orvane::json {

namespace {

constexpr std::uint64_t payloadMask = 0x00FFFFFFFFFFFFFF;
constexpr std::uint32_t countMask = 0xFFFFFF;

char typeOf(std::uint64_t word) {
    return static_cast<char>(word >> 56);
}

} // namespace

const char* TapeFallback::what() const noexcept {
    return "the document is read as a tree";
}

bool TapeValue::isNull() const {
    return typeOf(word()) == 'n';
}
bool TapeValue::isBoolean() const {
    const char type = typeOf(word());
    return type == 't' || type == 'f';
}
bool TapeValue::isNumber() const {
    const char type = typeOf(word());
    return type == 'l' || type == 'u' || type == 'd';
}
bool TapeValue::isString() const {
    return typeOf(word()) == '"';
}
bool TapeValue::isArray() const {
    return typeOf(word()) == '[';
}
bool TapeValue::isObject() const {
    return typeOf(word()) == '{';
}

// The tree reader keeps an integer written without a minus sign as
// unsigned; the tape keeps every integer that fits as signed.
bool TapeValue::isUnsigned() const {
    const char type = typeOf(word());
    return type == 'u' || (type == 'l' && signedInteger() >= 0);
}
bool TapeValue::isSigned() const {
    return typeOf(word()) == 'l' && signedInteger() < 0;
}

bool TapeValue::boolean() const {
    return typeOf(word()) == 't';
}
std::uint64_t TapeValue::unsignedInteger() const {
    return tape_[index_ + 1];
}
std::int64_t TapeValue::signedInteger() const {
    return static_cast<std::int64_t>(tape_[index_ + 1]);
}
double TapeValue::number() const {
    switch (typeOf(word())) {
    case 'l':
        return static_cast<double>(signedInteger());
    case 'u':
        return static_cast<double>(unsignedInteger());
    default:
        double d = 0;
        std::memcpy(&d, &tape_[index_ + 1], sizeof d);
        return d;
    }
}

std::string_view TapeValue::string() const {
    const char* at = strings_ + (word() & payloadMask);
    std::uint32_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
}

TapeValue TapeValue::first() const {
    return {tape_, strings_, index_ + 1};
}

std::size_t TapeValue::end() const {
    // The closing word sits just before the position the opening one names.
    return static_cast<std::uint32_t>(word()) - 1;
}

TapeValue TapeValue::next() const {
    switch (typeOf(word())) {
    case '[':
    case '{':
        return {tape_, strings_, static_cast<std::uint32_t>(word())};
    case 'l':
    case 'u':
    case 'd':
        return {tape_, strings_, index_ + 2};
    default:
        return {tape_, strings_, index_ + 1};
    }
}

std::size_t TapeValue::count() const {
    const auto stored = static_cast<std::uint32_t>((word() >> 32) & countMask);
    if (stored < countMask)
        return stored;
    std::size_t counted = 0;
    for (TapeValue item = first(); item.index() != end(); item = item.next())
        ++counted;
    return counted;
}

Parsed TapeValue::tree() const {
    switch (typeOf(word())) {
    case 't':
    case 'f':
        return boolean();
    case 'l':
    case 'u':
        if (isUnsigned())
            return unsignedInteger();
        return signedInteger();
    case 'd':
        return number();
    case '"':
        return std::string(string());
    case '[': {
        Parsed array = Parsed::array();
        for (TapeValue item = first(); item.index() != end(); item = item.next())
            array.push_back(item.tree());
        return array;
    }
    case '{': {
        // Assignment keeps the last of two equal keys, as the tree reader does.
        Parsed object = Parsed::object();
        for (TapeValue key = first(); key.index() != end(); key = key.next().next())
            object[std::string(key.string())] = key.next().tree();
        return object;
    }
    default:
        return nullptr;
    }
}

std::string TapeValue::typeName() const {
    if (isNull())
        return "null";
    if (isBoolean())
        return "boolean";
    if (isNumber())
        return "number";
    if (isString())
        return "string";
    if (isArray())
        return "array";
    return "object";
}

void wrongType(const TapeValue& value, std::string_view expected) {
    throw DecodeError(std::string(),
                      "expected " + std::string(expected) + ", found " + value.typeName());
}

TapeObject::TapeObject(const TapeValue& value) : object_(value) {
    if (!value.isObject())
        wrongType(value, "object");
    for (TapeValue key = value.first(); key.index() != value.end(); key = key.next().next()) {
        if (count_ == maxMembers)
            throw TapeFallback();
        keys_[count_++] = static_cast<std::uint32_t>(key.index());
    }
}

std::optional<TapeValue> TapeObject::find(std::string_view key) {
    for (std::size_t step = 0; step < count_; ++step) {
        const std::size_t member = (cursor_ + step) % count_;
        const TapeValue name = object_.at(keys_[member]);
        if (name.string() != key)
            continue;
        found_ |= std::uint64_t(1) << member;
        cursor_ = member + 1 == count_ ? 0 : member + 1;
        const TapeValue value = name.next();
        if (value.isNull())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void TapeObject::checkKeysFoundOnce() const {
    for (std::size_t other = 0; other < count_; ++other) {
        if (found_ & (std::uint64_t(1) << other))
            continue;
        const std::string_view name = object_.at(keys_[other]).string();
        for (std::size_t member = 0; member < count_; ++member)
            if ((found_ & (std::uint64_t(1) << member)) &&
                object_.at(keys_[member]).string() == name)
                throw TapeFallback();
    }
}

struct TapeDocument::Parser {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
};

TapeDocument::TapeDocument() : parser_(std::make_unique<Parser>()) {}

TapeDocument::~TapeDocument() = default;

static_assert(TapeDocument::padding >= simdjson::SIMDJSON_PADDING);

bool TapeDocument::parse(std::string_view text, bool padded) {
    // simdjson takes a NUL for the end of a literal and would read what
    // comes before it; the tree reader refuses the text.
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        return false;
    if (parser_->parser.allocate(text.size(), maxNesting) != simdjson::SUCCESS)
        return false;
    return parser_->parser.parse(text.data(), text.size(), !padded).get(parser_->root) ==
           simdjson::SUCCESS;
}

TapeValue TapeDocument::root() const {
    const simdjson::dom::document& document = parser_->parser.doc;
    // Position 0 is the root word; the document's value follows it.
    return {document.tape.get(), reinterpret_cast<const char*>(document.string_buf.get()), 1};
}

} // namespace orvane::json
