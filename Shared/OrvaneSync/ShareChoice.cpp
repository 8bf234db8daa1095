/*
 * Suggests how to share a video and builds its web link. The size of the file, if there is one,
 * decides the suggestion. A link is the given page when that passes the URL check, and otherwise a
 * short link made from the id, the only form that carries a start time.
 */
#include "ShareChoice.h"

#include <charconv>
#include <cmath>

namespace orvane::sync::share {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// An absolute URL: a scheme, ":", something after it, and only characters a
// URL may carry (no blanks, controls or non-ASCII, which would need escaping).
bool isURL(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == text.size())
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(text[i], i == 0))
            return false;
    for (const char c : text) {
        // Plain char may be signed; as unsigned, the bytes of non-ASCII UTF-8 text are 0x80 or
        // more and meet the upper bound.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' ||
            c == '^' || c == '`' || c == '{' || c == '|' || c == '}')
            return false;
    }
    return true;
}

} // namespace

std::string_view rawValue(ShareChoice choice) {
    switch (choice) {
    case ShareChoice::iCloudLink:
        return "iCloudLink";
    case ShareChoice::copy:
        return "copy";
    case ShareChoice::youtube:
        return "youtube";
    }
    return {};
}

// Searches through rawValue, so both directions share one spelling. A new choice must also join
// allCases, or its text is not recognised here.
std::optional<ShareChoice> fromRawValue(std::string_view raw) {
    for (const ShareChoice choice : allCases)
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

ShareChoice recommended(std::optional<std::int64_t> bytes) {
    if (!bytes)
        return ShareChoice::youtube;
    // The limit itself is no longer a copy: 99,999,999 bytes give copy, 100,000,000 give
    // iCloudLink.
    return *bytes < copyLimit ? ShareChoice::copy : ShareChoice::iCloudLink;
}

std::string link(std::string_view id, std::optional<std::string_view> page,
                 std::optional<double> seconds) {
    if (page && isURL(*page))
        return std::string(*page);
    return youtubeLink(id, seconds);
}

std::string youtubeLink(std::string_view id, std::optional<double> seconds) {
    std::string out = "https://" + std::string(shortLinkHost) + "/" + std::string(id);
    // Not-a-number fails the comparison; an infinite or huge time is no
    // position in any video.
    if (seconds && *seconds >= 5 && *seconds < 9.0e15) {
        // The upper bound keeps the cast within long long. It drops the fraction, so 75.9 gives
        // "?t=75".
        char digits[24];
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(*seconds));
        (void)error;
        out += "?t=";
        out.append(digits, end);
    }
    return out;
}

} // namespace orvane::sync::share
