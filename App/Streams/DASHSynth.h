// Plays the site's separate DASH representations through the player, which
// plays HLS: serves, under the "orvane-dash" scheme, a master playlist and one
// media playlist per track, synthesised from the tracks and their segment
// indexes. The playlists point the player straight at the site (each segment
// is the track's URL with a "&range=" query), so only playlists pass through
// here. The variants are ordered so that the player's first choice fits the
// measured throughput. The segment indexes are cached and shared with the
// download manager through index().
#pragma once

#include "Models/YTFormat.h"
#include "Platform/Async/Clock.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Streams/DASHTrack.h"
#include "Streams/HardwareDecode.h"
#include "Streams/SegmentIndex.h"

#include <QCoroTask>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

// How a synthesiser learns what it cannot see itself.
struct DASHSynthOptions {
    HardwareDecodeQuery hardwareDecode = platformHardwareDecode; // the machine's answer
    std::function<std::int64_t()> startBudget; // default: Throughput::startBudget
    Clock* clock = nullptr;                    // default: the system clock
};

class DASHSynth final : public ResourceLoaderDelegate {
public:
    static constexpr const char* scheme = "orvane-dash";
    static constexpr const char* queueLabel = "orvane.dash";

    using Options = DASHSynthOptions;

    struct Playlist {
        QString text;
        QString label; // the start choice, for the log and lastChoice
    };

    // The process's synthesiser, registered with ResourceLoader::shared().
    static DASHSynth& shared();
    // One registered with loader (tests, and the shared one).
    static std::shared_ptr<DASHSynth> create(ResourceLoader& loader, Options options = {});
    ~DASHSynth() override;

    // Registers the tracks of a video (replacing earlier ones) and returns
    // its master playlist, "orvane-dash://<videoID>/master.m3u8". Any thread.
    // Throws StreamError badURL when the video id or a track id could not
    // stand in that address unescaped.
    LoaderAsset asset(const QString& videoID, std::vector<DASHTrack> tracks);

    // The segment index of a track, from the cache or loaded (and retried
    // while the server answers with another status than 200: until 3 s past
    // the track's availability, or past now). Blocks; any thread. Throws the
    // errors of SegmentIndex::load, or HttpError cancelled.
    SegmentIndex index(const DASHTrack& track, std::stop_token stop = {});
    // index() on the HTTP worker pool, awaited from the main thread.
    QCoro::Task<SegmentIndex> indexAsync(DASHTrack track, std::stop_token stop = {});

    // The label of the start choice of the newest master playlist.
    std::optional<QString> lastChoice() const;

    bool shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) override;

    // The master playlist of a video's tracks with indexes (by track id) and
    // the start budget in bits per second. Pure.
    static Playlist masterPlaylist(const QString& videoID, const std::vector<DASHTrack>& video,
                                   const std::vector<DASHTrack>& audio,
                                   const std::map<QString, SegmentIndex>& indexes,
                                   std::int64_t startBudget, bool av1InHardware);
    // The media playlist of one track. Pure.
    static QString mediaPlaylist(const DASHTrack& track, const SegmentIndex& index);
    // The tracks chosen from the engine's formats (DASHTrackSelection).
    static std::vector<DASHTrack> tracks(const std::vector<YTFormat>& formats, bool allowAV1);

    static QString masterURL(const QString& videoID);
    static QString mediaURL(const QString& videoID, const DASHTrack& track);

private:
    DASHSynth(ResourceLoader& loader, Options options);
    void answer(const std::shared_ptr<LoadingRequest>& request, const QString& videoID,
                const std::vector<DASHTrack>& tracks, const QString& name);
    QString master(const QString& videoID, const std::vector<DASHTrack>& tracks);

    ResourceLoader& loader_;
    Options options_;
    Clock& clock_;
    std::shared_ptr<SerialQueue> queue_;
    mutable std::mutex
        lock_; // guards sources_, indexes_ and lastChoice_; never held across network access
    std::map<QString, std::vector<DASHTrack>> sources_;
    std::map<QString, SegmentIndex> indexes_; // by track URL
    std::optional<QString> lastChoice_;
    std::stop_source stopping_;
    QThreadPool tasks_; // last: waits for running answers before the rest goes
};

} // namespace orvane
