// The text writer. What it writes must stay what serialize (nlohmann's dump,
// compact, invalid UTF-8 replaced) writes for the same values: the same
// escapes, the same shortest form of each double.
#include "Platform/Json/JsonCore.h"

#include <algorithm>
#include <charconv>

namespace orvane::json {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (as the tree
// writer's decoder accepts it: no overlong form, no surrogate, nothing
// beyond U+10FFFF), or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    // Past the end this yields 0, which lies outside every continuation range, so a sequence cut
    // off by the end of the text gives 0 without a bounds check in each branch.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms
    // of ASCII.
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return continuation(1) ? 2 : 0;
    if (lead < 0xF0) {
        // The second byte alone decides the special cases: after 0xE0 a value below 0xA0 would be
        // overlong, and after 0xED one above 0x9F would be a surrogate. ED A0 80, for instance,
        // would be U+D800 and gives 0.
        const bool second = lead == 0xE0   ? continuation(1, 0xA0)
                            : lead == 0xED ? continuation(1, 0x80, 0x9F)
                                           : continuation(1);
        return second && continuation(2) ? 3 : 0;
    }
    if (lead < 0xF5) {
        // Here too the second byte's range is narrowed: below 0x90 after 0xF0 is overlong, and
        // above 0x8F after 0xF4 passes the last code point, as F4 90 80 80 would be U+110000.
        const bool second = lead == 0xF0   ? continuation(1, 0x90)
                            : lead == 0xF4 ? continuation(1, 0x80, 0x8F)
                                           : continuation(1);
        return second && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool isWellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        // The length is at least 1 here, so the loop moves on.
        i += length;
    }
    return true;
}

// The escape of an ASCII character, or nullptr when it stands for itself.
const char* escapeOf(unsigned char c) {
    static constexpr const char* controls[0x20] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    if (c < 0x20)
        return controls[c];
    if (c == '"')
        return "\\\"";
    if (c == '\\')
        return "\\\\";
    return nullptr;
}

} // namespace

// afterValue_ is true once a value is complete and false after an opening bracket or a key, so a
// comma is written only between siblings. For [1,{"a":2}] the 1 sets it, the object writes the
// comma and clears it, and neither "a" nor 2 gets one.
void TextWriter::beforeValue() {
    if (afterValue_)
        text_ += ',';
}

void TextWriter::beginArray() {
    beforeValue();
    text_ += '[';
    afterValue_ = false;
}

// No beforeValue here: a closing bracket takes no comma. The array is itself a complete value, so
// whatever follows it in the enclosing container does.
void TextWriter::endArray() {
    text_ += ']';
    afterValue_ = true;
}

void TextWriter::beginObject() {
    beforeValue();
    text_ += '{';
    afterValue_ = false;
}

void TextWriter::endObject() {
    text_ += '}';
    afterValue_ = true;
}

// string writes the comma that parts this member from the one before, but also marks a value as
// complete. That mark is cleared again, or the member's value would get a comma right after the
// colon.
void TextWriter::key(std::string_view name) {
    string(name);
    text_ += ':';
    afterValue_ = false;
}

void TextWriter::null() {
    beforeValue();
    text_ += "null";
    afterValue_ = true;
}

void TextWriter::boolean(bool b) {
    beforeValue();
    text_ += b ? "true" : "false";
    afterValue_ = true;
}

void TextWriter::integer(std::int64_t i) {
    beforeValue();
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    text_.append(digits, static_cast<std::size_t>(end - digits));
    afterValue_ = true;
}

void TextWriter::unsignedInteger(std::uint64_t u) {
    beforeValue();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, u).ptr;
    text_.append(digits, static_cast<std::size_t>(end - digits));
    afterValue_ = true;
}

void TextWriter::number(double d) {
    beforeValue();
    if (!std::isfinite(d)) {
        text_ += '0';
    } else {
        // The tree writer's own shortest form ("1.0", "1e+21"), so both
        // writers give one text.
        char digits[64];
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, d);
        text_.append(digits, static_cast<std::size_t>(end - digits));
    }
    afterValue_ = true;
}

// Copies the stretches between escapes whole instead of byte by byte. For ab"c the quote at index
// 2 appends ab and then the escape, plain becomes 3, and the last append adds c. Bytes from 0x80
// up have no escape and pass unchanged. The separator and afterValue_ are left to the caller.
void TextWriter::escaped(std::string_view utf8) {
    text_ += '"';
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (const char* escape = escapeOf(static_cast<unsigned char>(utf8[i]))) {
            text_.append(utf8.data() + plain, i - plain);
            text_ += escape;
            plain = i + 1;
        }
    text_.append(utf8.data() + plain, utf8.size() - plain);
    text_ += '"';
}

void TextWriter::string(std::string_view utf8) {
    beforeValue();
    // Plain ASCII is well formed by nature, so the common case skips the slower walk over
    // sequences. Text that fails both tests goes through serialize, which supplies its own quotes.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || isWellFormed(utf8))
        escaped(utf8);
    else
        text_ += serialize(Value(std::string(utf8))); // the tree writer's replacements
    afterValue_ = true;
}

// The whole text is checked before anything is written, so on false the output and afterValue_ are
// untouched and the caller can still write the string another way.
bool TextWriter::asciiString(std::u16string_view text) {
    if (!std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        return false;
    beforeValue();
    text_ += '"';
    for (const char16_t unit : text) {
        const auto c = static_cast<unsigned char>(unit);
        if (const char* escape = escapeOf(c))
            text_ += escape;
        else
            text_ += static_cast<char>(c);
    }
    text_ += '"';
    afterValue_ = true;
    return true;
}

// serialize places the commas inside v; only the one before v and the state after it are kept
// here.
void TextWriter::value(const Value& v) {
    beforeValue();
    text_ += serialize(v);
    afterValue_ = true;
}

} // namespace orvane::json
