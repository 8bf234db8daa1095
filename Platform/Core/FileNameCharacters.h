// The one rule for which characters of outside text (titles, labels) may not
// stand in a file name we make from it. Qt-free and header-only, so that the
// download names and the sync folder's names share it.
#pragma once

namespace orvane {

// True for the characters a name made from outside text carries as a blank:
// the path and shell characters / : \ ? % * | " < >, every control character
// (C0 with the line breaks, DEL, C1 with next line), the line and paragraph
// separators, and the invisible format characters a title could use to make
// a name read as another one in a file manager: the bidirectional embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069), the zero-width
// characters and directional marks (U+200B–U+200F) and the byte order mark.
constexpr bool becomesBlankInFileName(char32_t c) noexcept {
    switch (c) {
    case U'/':
    case U':':
    case U'\\':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'"':
    case U'<':
    case U'>':
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xFEFF: // byte order mark, zero-width no-break space
        return true;
    default:
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
               (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

} // namespace orvane
