// HTML character references ("&amp;", "&#39;", "&#x2014;", "&copy") as text
// formats built on HTML's rules read them: WebVTT cue text among them.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

namespace orvane::Resolver::CharacterReferences {

// The characters a named reference stands for, given its name with the ";"
// when it has one ("amp;", "amp", "NotNestedGreaterGreater;"); none for a
// name HTML does not define.
std::optional<std::u16string_view> named(std::u16string_view name);

struct Reference {
    QString characters; // what the reference stands for
    qsizetype length;   // of the reference in the text, "&" and ";" included
};

// The reference that starts at the "&" at text[position]: the longest known name
// (with or without its ";"), or a decimal or hexadecimal number whose ";"
// may be missing. Numbers beyond Unicode, surrogates and 0 stand for U+FFFD,
// and 0x80-0x9F for the Windows-1252 characters old pages meant. None when
// no reference starts there: the "&" is then plain text.
std::optional<Reference> at(QStringView text, qsizetype position);

} // namespace orvane::Resolver::CharacterReferences
