// Resolution of one link into a playable video: the engine's "resolve"
// reply becomes the video's metadata and one stream chosen for this machine
// (the site's HLS master, the synthesised DASH playlist, or a progressive
// file), with its captions, storyboard and translation languages. Videos of
// other sites go to Resolver::other.
#pragma once

#include "Models/Storyboard.h"
#include "Models/YTFormat.h"
#include "Models/YTInfo.h"
#include "Platform/Core/Date.h"
#include "Resolver/CaptionChoice.h"
#include "Resolver/Engine.h"
#include "Resolver/Resolved.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {
namespace Resolver {

// What a resolution asks of this machine and its user: the application's
// answers by default, a test's own where given.
struct ResolveOptions {
    // Whether this machine decodes AV1 video in hardware; none asks the
    // platform. When it answers no, the stream holds H.264 video only.
    std::function<bool()> av1InHardware;
    std::optional<Languages> languages; // Languages::current() when none
};

// Asks the engine about link (sent unchanged) and decides. Throws
// ResolverError toolMissing("yt-dlp") without asking when there is no
// engine, upcoming for a premiere or live stream that has not started, and
// noPlayableStream when nothing can be played; the engine's errors and
// json::DecodeError for a malformed reply pass through. Several may run at
// once; call from a thread with an event loop (in practice the main thread).
QCoro::Task<Resolved> resolve(QString link, Engine& engine = Engine::shared(),
                              ResolveOptions options = {});

// When a stream address stops working: its "expire=" parameter or
// "expire/" path segment (seconds since 1970), else three hours from now.
Date expiry(const QString& url);

// Streams are assembled from DASH tracks even when the site offers HLS:
// ORVANE_FORCE_DASH=1, else the user default "forceDASH". Read on every call.
bool forceDASH();

// The seek-preview sheets of the widest storyboard format; none when the
// site offers none or that format is incomplete.
std::optional<Storyboard> storyboard(const std::vector<YTFormat>& formats);

// The automatic-caption languages without a region or "-orig" part,
// ascending: the languages the site translates captions into.
QStringList translatable(const YTInfo& info);

// What a video record gives alike on every site: title, channel (else
// uploader), duration, thumbnail, description, language and chapters. The
// key, heat map, channel link and page differ by site and are left empty.
VideoMeta recordMeta(const YTInfo& info);

// The synthesised master playlist of a video's DASH tracks.
QString dashMasterURL(const QString& videoID);

} // namespace Resolver
} // namespace orvane
