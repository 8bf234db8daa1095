/*
 * Cuts the text of a JSON array into views at likely element boundaries, without parsing it, by
 * looking for a textual marker from each equal share onward. The views point into the caller's
 * text, so that text must outlive them.
 */
#include "Platform/Json/JsonPieces.h"

#include <algorithm>

namespace orvane::json {

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string_view> arrayPieces(std::string_view text, std::string_view elementStart,
                                          std::size_t count) {
    text = trimmed(text);
    if (count < 2 || elementStart.empty() || text.size() < 2 || text.front() != '[' ||
        text.back() != ']')
        return {};
    const std::string_view elements = text.substr(1, text.size() - 2);
    const std::string marker = "}," + std::string(elementStart);
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t piece = 1; piece < count; ++piece) {
        const std::size_t share = elements.size() / count * piece;
        // Starting no earlier than begin keeps the cuts in order when an element runs past the
        // next share. With 100 characters and a count of 4 the shares are 25, 50 and 75; a first
        // cut at 60 sets begin to 62, so the second search starts there and not at 50.
        const std::size_t at = elements.find(marker, std::max(begin, share));
        if (at == std::string_view::npos)
            break;
        pieces.push_back(elements.substr(begin, at + 1 - begin)); // up to the '}'
        begin = at + 2;                                          // from the '{'
    }
    if (pieces.empty())
        return {};
    pieces.push_back(elements.substr(begin));
    return pieces;
}

} // namespace orvane::json
