// The shape every JSON text the application reads must have before it is
// parsed at all: no NUL byte and no deeper nesting than maxNesting. parse
// applies it; any other reader of JSON text must apply it too.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <string_view>

namespace orvane::json {

// The deepest nesting of arrays and objects a document may have. Converting,
// comparing and writing a value recurse once per level, so a deeper document
// (a reply of 20 KB of "[") would overflow the stack; it is refused whole.
inline constexpr int maxNesting = 256;

// Throws the DecodeError parse throws for a text that holds a NUL byte (JSON
// has no place for one, and the parser would take it for the end of the text
// and accept what came before) or nests deeper than maxNesting. Checks
// nothing else.
void checkShape(std::string_view text);

} // namespace orvane::json
