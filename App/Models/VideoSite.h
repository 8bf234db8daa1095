// The main video site's host names, in one place: video keys, the video id
// of a link and the resolver all build and recognise links with them.
#pragma once

#include <QLatin1StringView>

namespace orvane::VideoSite {

// The registrable domain of the site's pages ("m." and "www." sit before it).
inline constexpr QLatin1StringView mainDomain{"youtube.com"};
// The privacy-enhanced embed domain: the main domain with "-nocookie" added
// to its first label.
inline constexpr QLatin1StringView noCookieDomain{"youtube-nocookie.com"};
inline constexpr QLatin1StringView shortLinkHost{"youtu.be"};
// The host of the site's own web pages (watch, channel and playlist pages).
inline constexpr QLatin1StringView webHost{"www.youtube.com"};
inline constexpr QLatin1StringView thumbnailHost{"i.ytimg.com"};

} // namespace orvane::VideoSite
