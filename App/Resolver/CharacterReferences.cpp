#include "Resolver/CharacterReferences.h"

#include <array>

namespace orvane::Resolver::CharacterReferences {
namespace {

// The longest name HTML defines, without its ";".
constexpr qsizetype longestName = 31;

bool isDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c) {
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAlphanumeric(char16_t c) {
    return isDecimalDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char16_t c) {
    if (isDecimalDigit(c))
        return c - u'0';
    return (c | 0x20) - u'a' + 10;
}

// What pages encoded in Windows-1252 meant by the numbers 0x80-0x9F, which
// Unicode gives to control characters; 0 where that code page has a hole.
constexpr std::array<char16_t, 32> windows1252{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString characterOf(char32_t number) {
    if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF))
        return QString(QChar::ReplacementCharacter);
    if (number >= 0x80 && number <= 0x9F && windows1252[number - 0x80] != 0)
        return QString(QChar(windows1252[number - 0x80]));
    return QString::fromUcs4(&number, 1);
}

std::optional<Reference> numeric(QStringView text, qsizetype at) {
    qsizetype i = at + 2; // past "&#"
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsAt = i;
    char32_t number = 0;
    while (i < text.size() &&
           (hex ? isHexDigit(text[i].unicode()) : isDecimalDigit(text[i].unicode()))) {
        // Past Unicode the number only needs to stay past it.
        if (number <= 0x10FFFF)
            number = number * (hex ? 16 : 10) +
                     char32_t(hex ? hexValue(text[i].unicode()) : text[i].unicode() - u'0');
        ++i;
    }
    if (i == digitsAt)
        return std::nullopt; // "&#" or "&#x" without digits stays text
    if (i < text.size() && text[i] == u';')
        ++i;
    return Reference{characterOf(number), i - at};
}

std::optional<Reference> namedAt(QStringView text, qsizetype at) {
    const qsizetype nameAt = at + 1;
    qsizetype end = nameAt;
    while (end < text.size() && end - nameAt < longestName && isAlphanumeric(text[end].unicode()))
        ++end;
    // The longest name that matches wins, so "&notin;" is one character and
    // "&notit;" the "&not" of an old page followed by "it;".
    const bool semicolon = end < text.size() && text[end] == u';';
    for (qsizetype length = end - nameAt + (semicolon ? 1 : 0); length > 0; --length) {
        const QStringView name = text.mid(nameAt, length);
        const std::u16string_view key(reinterpret_cast<const char16_t*>(name.utf16()),
                                      static_cast<std::size_t>(name.size()));
        if (const std::optional<std::u16string_view> characters = named(key))
            return Reference{QString(reinterpret_cast<const QChar*>(characters->data()),
                                     static_cast<qsizetype>(characters->size())),
                             length + 1};
    }
    return std::nullopt;
}

} // namespace

std::optional<Reference> at(QStringView text, qsizetype position) {
    if (position + 1 >= text.size() || text[position] != u'&')
        return std::nullopt;
    if (text[position + 1] == u'#')
        return numeric(text, position);
    return namedAt(text, position);
}

} // namespace orvane::Resolver::CharacterReferences
