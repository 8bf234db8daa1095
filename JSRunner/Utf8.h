// Conversions between UTF-8, the encoding of script files and of the output
// streams, and UTF-16, the encoding of the script engine's strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jsrunner {

// Decodes strict UTF-8: overlong forms, encoded surrogates, code points above
// U+10FFFF and truncated sequences make the whole text invalid (nothing).
std::optional<std::u16string> utf16FromUtf8(std::string_view bytes);

// Appends text as UTF-8. Script strings may hold unpaired surrogates, which
// have no UTF-8 form; each becomes U+FFFD so the output stays valid text.
void appendUtf8(std::string& out, std::u16string_view text);

} // namespace jsrunner
