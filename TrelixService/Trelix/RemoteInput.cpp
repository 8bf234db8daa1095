/*
 * Builds the ffmpeg options that precede a network input. The option builder first rejects URLs
 * that are not http or https, then adds the whitelist chosen from the URL path and format, the
 * read time-out and, if there are headers, one header block. Each header is checked before it
 * enters the block, and an invalid one ends the call with an exception, so no partial list is
 * returned.
 */
#include "Trelix/RemoteInput.h"

#include "Trelix/FFmpegError.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace trelix::remote_input {
namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isHTTP(const std::string& url) {
    auto colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = lowered(std::string_view(url).substr(0, colon));
    return (scheme == "http" || scheme == "https") && colon + 3 < url.size();
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// RFC 9110 token characters.
bool isToken(std::string_view name) {
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               punctuation.find(c) != std::string_view::npos;
    });
}

// The explicit length 3 keeps the NUL in the search set; without it the view would end just before
// the NUL.
bool isSafeValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Control characters appear as \x and two hex digits, so a line feed becomes \x0A and cannot break
// up the error message.
std::string shownQuoted(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            static constexpr char hex[] = "0123456789ABCDEF";
            result += "\\x";
            result += hex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            result += hex[static_cast<unsigned char>(c) & 0xf];
        } else {
            result += c;
        }
    }
    return result + "\"";
}

} // namespace

std::string protocolWhitelist(const Input& input) {
    std::string path = input.url();
    // The query and fragment are cut off first, so "/live.M3U8?id=1" counts as a playlist and
    // "/a.mp4?x=.m3u8" does not.
    path = path.substr(0, path.find_first_of("?#"));
    path = lowered(path);
    bool playlist = (input.format && *input.format == "hls") || endsWith(path, ".m3u8") ||
                    endsWith(path, ".m3u");
    return playlist ? "http,https,tls,tcp,crypto,hls,data" : "http,https,tls,tcp,crypto";
}

std::vector<std::string> options(const Input& input) {
    const std::string& url = input.url();
    if (!isHTTP(url))
        throw FFmpegError::unsupportedSetting("A remote input must be an http or https URL; " +
                                              shownQuoted(url) + " is not.");
    // ffmpeg counts the time-out in microseconds; the HLS demuxer hands it
    // on to every playlist and segment it opens.
    const auto timeout = std::max(input.readTimeout, std::chrono::milliseconds(1));
    // A read time-out of zero or less has become 1 ms, written here as 1000, because ffmpeg takes
    // 0 as no limit.
    std::vector<std::string> list{
        "-protocol_whitelist", protocolWhitelist(input), "-rw_timeout",
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count())};
    if (!input.headers.empty()) {
        std::string block;
        for (const auto& [name, value] : input.headers) {
            if (!isToken(name))
                throw FFmpegError::unsupportedSetting(
                    "The request header name " + shownQuoted(name) + " is not a valid HTTP token.");
            if (!isSafeValue(value))
                throw FFmpegError::unsupportedSetting("The value of the request header " +
                                                      shownQuoted(name) +
                                                      " holds a line break or NUL.");
            // ffmpeg takes all headers as a single option value, in which CRLF ends each line.
            block += name + ": " + value + "\r\n";
        }
        list.emplace_back("-headers");
        list.push_back(std::move(block));
    }
    return list;
}

} // namespace trelix::remote_input
