// Captions that a WebVTT address serves as an HLS playlist of short WebVTT
// segments: every segment fetched at once, cues moved onto the video's time
// line and put back in playlist order without the repeats at segment edges.
#pragma once

#include "Models/CaptionCue.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <stop_token>
#include <vector>

namespace orvane::Resolver {

// One segment of the playlist and where its period starts on the video's
// time line (the segments before the last discontinuity above it).
struct VTTSegment {
    QUrl url;
    double offset = 0;
    bool operator==(const VTTSegment&) const = default;
};

// Segments past this many are not fetched.
inline constexpr std::size_t maxVTTSegments = 2000;
// Segments of one host fetched at the same time.
inline constexpr int segmentFetchesPerHost = 6;

// The playlist's segments in order. Lines are resolved against base as the
// player's playlists are (HLSRewriter::absoluteAddress: a blank or another
// character a strict parser refuses is percent-encoded); lines that are no
// URL even then, and URLs that are not http or https, are passed over.
std::vector<VTTSegment> vttSegments(const QString& playlist, const QUrl& base);

// The cues of the playlist's first maxVTTSegments segments, in playlist order,
// without cues of 10 ms or less and without the same text starting in the
// same tenth of a second twice. A segment's HTTP status is not looked at. The
// first failed fetch fails the call (HttpError) and cancels the fetches still
// running; so does stop (HttpError cancelled).
QCoro::Task<std::vector<CaptionCue>> segmentedVTT(QString playlist, QUrl base,
                                                  std::stop_token stop = {});

} // namespace orvane::Resolver
