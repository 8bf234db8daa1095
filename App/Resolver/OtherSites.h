// Streams of the sites other than the main one that the engine understands:
// an HLS manifest or a plain MP4/MOV file the player opens directly, with
// the request headers the site needs. No DASH, storyboard or translation.
#pragma once

#include "Models/YTFormat.h"
#include "Models/YTInfo.h"
#include "Resolver/CaptionChoice.h"
#include "Resolver/Resolved.h"

#include <QString>
#include <map>
#include <optional>

namespace orvane::Resolver {

// info names another site in extractor_key. Throws ResolverError failed when
// no format can be played here. Only http and https addresses are chosen.
Resolved other(const YTInfo& info, const Languages& languages = Languages::current());

// A format's request headers for the player, split by where they may go.
struct StreamHeaders {
    std::optional<std::map<QString, QString>> kept; // for the stored stream; none rather than empty
    std::map<QString, QString> secret;              // Cookie and Authorization: memory only
    bool operator==(const StreamHeaders&) const = default;
};

// The format's headers without those the player sets itself (User-Agent,
// Accept, Accept-Language, Sec-Fetch-Mode) and without any name or value
// holding a line break or NUL, which would inject further header lines.
StreamHeaders streamHeaders(const YTFormat& format);

} // namespace orvane::Resolver
