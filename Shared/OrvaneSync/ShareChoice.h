// The three ways to share a video with another person, the one recommended
// for the size of its file, and the web link of a video.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::sync {

enum class ShareChoice {
    iCloudLink, // a public link to the video's copy in the sync folder
    copy,       // the video file itself
    youtube,    // the video's web address
};

namespace share {

inline constexpr std::array allCases{ShareChoice::iCloudLink, ShareChoice::copy,
                                     ShareChoice::youtube};

// Files below this many bytes (decimal) are best sent as a copy.
inline constexpr std::int64_t copyLimit = 100'000'000;

// The video site's short-link host; the application's own video site
// constants name the same host.
inline constexpr std::string_view shortLinkHost = "youtu.be";

std::string_view rawValue(ShareChoice choice);
// Exactly one of the three raw values, case-sensitively.
std::optional<ShareChoice> fromRawValue(std::string_view raw);

// None (no file): the web link; below copyLimit: a copy; else the link to
// the sync folder's copy.
ShareChoice recommended(std::optional<std::int64_t> bytes);

// The page address of a video from another site when it is a URL (without
// the time), else the short link.
std::string link(std::string_view id, std::optional<std::string_view> page,
                 std::optional<double> seconds);

// https://<shortLinkHost>/<id>, with "?t=" and the whole seconds when the
// time is 5 seconds or more.
std::string youtubeLink(std::string_view id, std::optional<double> seconds);

} // namespace share

} // namespace orvane::sync
