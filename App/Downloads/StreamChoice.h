// Which of a video's streams a download takes: the video and audio track of
// a DASH stream, the variant and audio rendition of an HLS master playlist,
// the remote inputs of a stream the transcoding job reads itself, and how
// many bytes of a DASH track cover a length of time. No state.
#pragma once

#include "Models/DownloadQuality.h"
#include "Models/StreamRef.h"
#include "Streams/DASHTrack.h"
#include "Streams/SegmentIndex.h"
#include "Trelix/Input.h"
#include "Trelix/TimeRange.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

class StreamChoice {
public:
    using Quality = DownloadQuality;

    // The variant and audio rendition chosen from an HLS master playlist.
    struct Pick {
        QUrl video;                // the variant's media playlist
        std::optional<QUrl> audio; // none: the variant carries its own sound
        QString videoLabel;        // e.g. "1080p avc1 4500kbps"
        QString audioLabel;        // the rendition's NAME, else "muxed"
        bool operator==(const Pick&) const = default;
    };

    struct DASHChoice {
        DASHTrack video;
        std::optional<DASHTrack> audio;
    };

    // compatible: the tallest H.264 track (any codec when there is none, but
    // no Dolby Vision where plain HEVC is offered), best: the tallest of all; the higher bitrate
    // among equal heights. Audio: the original soundtrack, else the language (a prefix match), else
    // the default, else the first. Throws noPlayableStream without a video track.
    static DASHChoice chooseDASH(const std::vector<DASHTrack>& tracks, Quality quality,
                                 const std::optional<QString>& language);

    // The same choice over an HLS master playlist, compatible also keeping to
    // at most 1080 lines and, among equal heights, to standard dynamic range;
    // renditions only of the chosen variant's AUDIO group (none without one).
    // A rendition without URI is the sound the variant carries, a candidate
    // like the others. Variants and renditions that are no web addresses are
    // not considered. Throws noPlayableStream when no variant is left.
    static Pick choose(const QString& playlist, const QUrl& base, Quality quality,
                       const std::optional<QString>& language);

    // The remote inputs of an HLS or direct stream, each with range and the
    // stream's headers: for an HLS master playlist (fetched with those
    // headers) the chosen variant and rendition, else the stream's own
    // address. Throws noPlayableStream for an address that is not http or
    // https, and the HTTP client's errors.
    static QCoro::Task<std::vector<trelix::Input>>
    directInputs(StreamRef stream, Quality quality, std::optional<QString> language,
                 std::optional<trelix::TimeRange> range);

    // The bytes of a track to fetch for its first upTo seconds (plus 2 s to
    // be sure of covering them); the whole track without upTo.
    static std::int64_t bytes(const SegmentIndex& index, std::optional<double> upTo);

    // Whether a track id can name a file of its own: [A-Za-z0-9._~-]+.
    static bool isFileName(const QString& trackID);

    StreamChoice() = delete;
};

} // namespace orvane
