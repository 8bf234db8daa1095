/*
 * Turns a video's separate DASH tracks into HLS playlists that are made on request and never
 * stored. asset() must register the tracks first; the player then asks for the returned address,
 * and the loader passes each request to shouldWaitForLoading(), which hands it to a pool thread.
 * There answer() builds either the master playlist, which loads the segment indexes of all tracks,
 * or the playlist of one track, usually from the indexes cached by then. The registered tracks,
 * the index cache and the last choice are shared between threads and are touched only under lock_,
 * which is not held during a load.
 */
#include "Streams/DASHSynth.h"

#include "Library/Log.h"
#include "Platform/Async/Worker.h"
#include "Platform/Http/HttpClient.h"
#include "Streams/DASHTrackSelection.h"
#include "Streams/StreamError.h"
#include "Streams/Throughput.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace orvane {
namespace {

constexpr auto indexRetryPause = std::chrono::milliseconds(400);
constexpr double indexRetrySeconds = 3.0;

// Ids stand unescaped in the playlist addresses: letters, digits and the
// few marks that need no escaping anywhere in a URL.
bool isAddressToken(const QString& text) {
    if (text.isEmpty())
        return false;
    // The loop sees UTF-16 units, so accented letters and both halves of a surrogate pair fail the
    // test as well.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' || u == '~';
        if (!plain)
            return false;
    }
    return true;
}

// A value inside a quoted playlist attribute: a double quote would end it
// and a line break would start a tag of its own.
QString attributeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Besides the ASCII controls this drops U+0085, U+2028 and U+2029, which some readers also
        // take for line breaks.
        if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029)
            continue;
        out += c == QLatin1Char('"') ? QLatin1Char('\'') : c;
    }
    return out;
}

// A video and an audio rate added up: rates at the top of the integer range
// (a saturated index rate, an engine's absurd bitrate) give its maximum,
// never a wrapped, negative bandwidth.
std::int64_t addRates(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum can overflow only when both values have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Only a playlist name that matches no track counts as not found. Everything else, such as a
// failed index load, is reported as 502, a failure of the server behind this one.
int statusFor(const std::exception& error) {
    if (const auto* stream = dynamic_cast<const StreamError*>(&error))
        if (stream->kind() == StreamError::Kind::fileDoesNotExist)
            return 404;
    return 502;
}

} // namespace

DASHSynth& DASHSynth::shared() {
    static const std::shared_ptr<DASHSynth> synth = create(ResourceLoader::shared());
    return *synth;
}

// Registration hands the loader a shared_ptr to the synth, which the constructor cannot supply
// while the object is still being made; hence the two steps.
std::shared_ptr<DASHSynth> DASHSynth::create(ResourceLoader& loader, Options options) {
    std::shared_ptr<DASHSynth> synth(new DASHSynth(loader, std::move(options)));
    loader.setDelegate(QString::fromLatin1(scheme), synth, synth->queue_);
    return synth;
}

DASHSynth::DASHSynth(ResourceLoader& loader, Options options)
    : loader_(loader), options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : Clock::system()),
      queue_(std::make_shared<SerialQueue>(queueLabel)) {
    // Filled in here so that master() can call it without a check. startBudget, in contrast, may
    // stay empty and is tested where it is used.
    if (!options_.hardwareDecode)
        options_.hardwareDecode = platformHardwareDecode;
    // The answers mostly wait for the network; the index loads they start
    // run on threads of their own.
    tasks_.setMaxThreadCount(8);
}

// The pool's tasks hold a plain this, so the destructor has to wait for them. The stop is
// requested first so that a retry pause or an index load can end early instead of holding up the
// wait.
DASHSynth::~DASHSynth() {
    stopping_.request_stop();
    tasks_.waitForDone();
}

QString DASHSynth::masterURL(const QString& videoID) {
    return QString::fromLatin1(scheme) + QStringLiteral("://") + videoID +
           QStringLiteral("/master.m3u8");
}

// The last part must stay the track id plus ".m3u8", because answer() finds the track by comparing
// exactly that. The ids are inserted as they are, relying on the check in asset().
QString DASHSynth::mediaURL(const QString& videoID, const DASHTrack& track) {
    return QString::fromLatin1(scheme) + QStringLiteral("://") + videoID + QLatin1Char('/') +
           track.id + QStringLiteral(".m3u8");
}

std::vector<DASHTrack> DASHSynth::tracks(const std::vector<YTFormat>& formats, bool allowAV1) {
    return DASHTrackSelection::tracks(formats, allowAV1);
}

// Both kinds of id are checked before anything is stored, so a rejected call leaves earlier tracks
// in place. Registering the same video again replaces its tracks; answers already under way go on
// with their own copy.
LoaderAsset DASHSynth::asset(const QString& videoID, std::vector<DASHTrack> tracks) {
    if (!isAddressToken(videoID))
        throw StreamError(StreamError::Kind::badURL,
                          QStringLiteral("A video id that cannot form a playlist address"));
    for (const DASHTrack& track : tracks)
        if (!isAddressToken(track.id))
            throw StreamError(StreamError::Kind::badURL,
                              QStringLiteral("A track id that cannot form a playlist address"));
    {
        const std::lock_guard guard(lock_);
        sources_[videoID] = std::move(tracks);
    }
    const QString url = masterURL(videoID);
    return LoaderAsset{url, loader_.playerURL(url)};
}

std::optional<QString> DASHSynth::lastChoice() const {
    const std::lock_guard guard(lock_);
    return lastChoice_;
}

// False means the request is not ours: another scheme, no video id, or a video that was never
// registered. True promises that answer() will finish the request later from a pool thread.
bool DASHSynth::shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) {
    const QString prefix = QString::fromLatin1(scheme) + QStringLiteral("://");
    const QString& url = request->url();
    if (!url.startsWith(prefix))
        return false;
    QString rest = url.mid(prefix.size());
    // The query and fragment go first, so that a slash inside them cannot be taken for part of the
    // path. What remains, say "abc/137.m3u8", splits into the video id "abc" and the name
    // "137.m3u8".
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype end = rest.indexOf(mark); end >= 0)
            rest.truncate(end);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString videoID = slash < 0 ? rest : rest.left(slash);
    if (videoID.isEmpty())
        return false;
    std::vector<DASHTrack> tracks;
    {
        const std::lock_guard guard(lock_);
        const auto it = sources_.find(videoID);
        if (it == sources_.end())
            return false;
        // Copied under the lock, since asset() may replace the stored vector while the task is
        // still running.
        tracks = it->second;
    }
    // Without a slash lastIndexOf() gives -1, so the whole rest becomes the name.
    const QString name =
        QUrl::fromPercentEncoding(rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    tasks_.start([this, request, videoID, tracks = std::move(tracks), name] {
        answer(request, videoID, tracks, name);
    });
    return true;
}

// Runs on a pool thread. The text is complete before the request is finished, so a failure while
// building it becomes an error status and never a playlist cut short.
void DASHSynth::answer(const std::shared_ptr<LoadingRequest>& request, const QString& videoID,
                       const std::vector<DASHTrack>& tracks, const QString& name) {
    try {
        QString text;
        if (name == QLatin1String("master.m3u8")) {
            text = master(videoID, tracks);
        } else {
            const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const DASHTrack& t) {
                return t.id + QStringLiteral(".m3u8") == name;
            });
            if (track == tracks.end())
                throw StreamError(StreamError::Kind::fileDoesNotExist,
                                  QStringLiteral("No such playlist"));
            text = mediaPlaylist(*track, index(*track, stopping_.get_token()));
        }
        request->finishLoading(text.toUtf8(), ResourceLoader::playlistContentType);
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("DASH playlist %1 failed: %2").arg(name, errorText(error)));
        request->finishLoading(statusFor(error), errorText(error));
    }
}

// Returns the cached index for the track's address or loads it, trying again for a short while if
// the server refuses. Only successful loads are cached, so a failed one is tried afresh by the
// next caller. Two threads may load the same address at once, as the lock is free meanwhile; the
// later result simply replaces the earlier.
SegmentIndex DASHSynth::index(const DASHTrack& track, std::stop_token stop) {
    {
        const std::lock_guard guard(lock_);
        if (const auto it = indexes_.find(track.url); it != indexes_.end())
            return it->second;
    }
    const Date now = clock_.now();
    // The window for retries opens when the track becomes available, not before: a track due in 5
    // seconds is retried until 8 seconds from now. A time that is missing or already past counts
    // as now.
    const Date from = track.availableAt && *track.availableAt > now ? *track.availableAt : now;
    // The deadline is checked after a failure and before the pause, so the last attempt can start
    // slightly late. If each attempt fails at once, they start at 0, 0.4, 0.8 and so on up to 2.8
    // seconds, and a final one at 3.2.
    const Date deadline = from.addingSeconds(indexRetrySeconds);
    for (;;) {
        try {
            SegmentIndex loaded =
                SegmentIndex::load(track.url, {.duration = track.duration, .stop = stop});
            const std::lock_guard guard(lock_);
            indexes_[track.url] = loaded;
            return loaded;
        } catch (const StreamError& error) {
            // A representation that is not yet available answers with
            // another status than 200 until it is.
            if (error.kind() != StreamError::Kind::badServerResponse || !(clock_.now() < deadline))
                throw;
        }
        // A false result means the pause was cut short by the stop token, so the caller gets a
        // cancellation rather than the last server error.
        if (!clock_.sleepFor(indexRetryPause, stop))
            throw HttpError(HttpError::Kind::cancelled,
                            QStringLiteral("The download was cancelled"));
    }
}

// Runs index() on the HTTP worker pool and shares its cache. The destructor waits only for tasks_,
// so the caller must keep the synth alive until this work has ended. The token is the caller's
// own, not stopping_.
QCoro::Task<SegmentIndex> DASHSynth::indexAsync(DASHTrack track, std::stop_token stop) {
    QCoro::Task<SegmentIndex> work = runOnWorker(
        [this, track = std::move(track), stop] { return index(track, stop); }, Http::workerPool());
    co_return co_await std::move(work);
}

// Tracks whose index cannot be loaded are left out. Missing audio is accepted, but with no video
// track left it throws, and answer() reports the failure.
QString DASHSynth::master(const QString& videoID, const std::vector<DASHTrack>& tracks) {
    const auto started = std::chrono::steady_clock::now();
    // Every index at once, so the media playlists asked for next come from
    // the cache.
    std::vector<std::future<std::optional<SegmentIndex>>> loads;
    loads.reserve(tracks.size());
    // The reference to track outlives the thread: each future is waited for below, and the
    // destructor of a future from std::async also waits, even when an exception leaves this
    // function.
    for (const DASHTrack& track : tracks)
        loads.push_back(
            std::async(std::launch::async, [this, &track]() -> std::optional<SegmentIndex> {
                // Caught inside the thread, because an exception passed on by get() would give up
                // the whole playlist for one bad track.
                try {
                    return index(track, stopping_.get_token());
                } catch (const std::exception& error) {
                    Log::error(
                        QStringLiteral("DASH index %1 failed: %2").arg(track.id, errorText(error)));
                    return std::nullopt;
                }
            }));
    std::map<QString, SegmentIndex> indexes;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (std::optional<SegmentIndex> loaded = loads[i].get())
            indexes.emplace(tracks[i].id, std::move(*loaded));

    std::vector<DASHTrack> video;
    std::vector<DASHTrack> audio;
    for (const DASHTrack& track : tracks)
        if (indexes.contains(track.id))
            (track.isAudio ? audio : video).push_back(track);
    if (video.empty())
        throw StreamError::noPlayableStream();

    const std::int64_t budget =
        options_.startBudget ? options_.startBudget() : Throughput::startBudget();
    Playlist playlist =
        masterPlaylist(videoID, video, audio, indexes, budget, options_.hardwareDecode("av01"));
    {
        const std::lock_guard guard(lock_);
        lastChoice_ = playlist.label;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Log::info(QStringLiteral("DASH→HLS master (%1 video, %2 audio) in %3s, start %4")
                  .arg(QString::number(video.size()), QString::number(audio.size()),
                       QString::number(seconds, 'f', 2), playlist.label));
    return std::move(playlist.text);
}

// Writes the audio tracks as one group, then the video variants with the preferred starting ones
// first, since players commonly begin with the first variant listed. The label it returns
// describes those leading variants for the log and lastChoice().
DASHSynth::Playlist DASHSynth::masterPlaylist(const QString& videoID,
                                              const std::vector<DASHTrack>& video,
                                              const std::vector<DASHTrack>& audio,
                                              const std::map<QString, SegmentIndex>& indexes,
                                              std::int64_t startBudget, bool av1InHardware) {
    const auto indexOf = [&](const DASHTrack& track) -> const SegmentIndex* {
        const auto it = indexes.find(track.id);
        return it == indexes.end() ? nullptr : &it->second;
    };
    // Prefers the average measured from the index; the bitrate declared for the track stands in
    // when there is no index.
    const auto rate = [&](const DASHTrack& track) {
        const SegmentIndex* index = indexOf(track);
        return index ? index->averageBps() : track.bitrate;
    };

    QString out = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n");

    // The first track marked as default wins; if none is marked, the first in the list is used.
    // Without audio the pointer stays null, and the loop that dereferences it does not run.
    const DASHTrack* defaultAudio = nullptr;
    for (const DASHTrack& track : audio)
        if (track.isDefault) {
            defaultAudio = &track;
            break;
        }
    if (!defaultAudio && !audio.empty())
        defaultAudio = &audio.front();

    // All audio tracks share the group "aud", so any of them may play with any variant. The
    // highest peak and the highest average are therefore what every variant has to allow for.
    std::int64_t audioPeak = 0;
    std::int64_t audioAverage = 0;
    for (const DASHTrack& track : audio) {
        out +=
            QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"") +
            attributeText(track.name.value_or(track.language.value_or(QStringLiteral("Audio")))) +
            QLatin1Char('"');
        if (track.language)
            out +=
                QStringLiteral(",LANGUAGE=\"") + attributeText(*track.language) + QLatin1Char('"');
        out += QStringLiteral(",DEFAULT=") +
               (track == *defaultAudio ? QStringLiteral("YES") : QStringLiteral("NO"));
        out += QStringLiteral(",AUTOSELECT=YES,CHANNELS=\"2\",URI=\"") + mediaURL(videoID, track) +
               QStringLiteral("\"\n");
        if (const SegmentIndex* index = indexOf(track)) {
            audioPeak = std::max(audioPeak, index->peakBps());
            audioAverage = std::max(audioAverage, index->averageBps());
        }
    }

    // Start on the H.264 track of the highest rate that fits the budget
    // together with the audio, or on the lightest one when none fits.
    const DASHTrack* fitting = nullptr;
    const DASHTrack* lightest = nullptr;
    for (const DASHTrack& track : video) {
        if (!track.codecs.startsWith(QLatin1String("avc1")))
            continue;
        const std::int64_t r = rate(track);
        // With a budget of 3,000,000, audio at 130,000 and video at 1,200,000, 2,500,000 and
        // 4,500,000, the middle track is chosen, as 2,630,000 still fits. With a budget of
        // 1,000,000 none fits and the 1,200,000 track is used.
        if (addRates(r, audioAverage) <= startBudget && (!fitting || r > rate(*fitting)))
            fitting = &track;
        if (!lightest || r < rate(*lightest))
            lightest = &track;
    }
    const DASHTrack* start = fitting ? fitting : lightest;
    // Only the height is carried on, so that the AV1 lead can be matched to the H.264 choice. 720
    // stands in when there is no H.264 track or its height is unknown.
    const std::int64_t targetHeight = start && start->height ? *start->height : 720;

    std::vector<const DASHTrack*> leads;
    const QStringList leadCodecs = av1InHardware
                                       ? QStringList{QStringLiteral("av01"), QStringLiteral("avc1")}
                                       : QStringList{QStringLiteral("avc1")};
    // Picks one lead per codec, with AV1 ahead of H.264 when the hardware decodes it. Without such
    // hardware AV1 tracks are not dropped; they follow later among the others.
    for (const QString& codec : leadCodecs) {
        std::vector<const DASHTrack*> candidates;
        for (const DASHTrack& track : video)
            if (track.codecs.startsWith(codec))
                candidates.push_back(&track);
        if (candidates.empty())
            continue;
        // The tallest height not above the target wins, else the smallest there is. For a target
        // of 720, heights 360, 480 and 1080 give 480, while 1080 and 1440 give 1080.
        std::optional<std::int64_t> atOrBelow;
        std::optional<std::int64_t> smallest;
        for (const DASHTrack* track : candidates) {
            if (!track->height)
                continue;
            const std::int64_t h = *track->height;
            if (h <= targetHeight && (!atOrBelow || h > *atOrBelow))
                atOrBelow = h;
            if (!smallest || h < *smallest)
                smallest = h;
        }
        const std::optional<std::int64_t> target = atOrBelow ? atOrBelow : smallest;
        // Takes the first candidate of that height in the given order. If no candidate has a
        // height, the target is empty too and equals the first one's empty height.
        const auto lead =
            std::find_if(candidates.begin(), candidates.end(),
                         [&](const DASHTrack* track) { return track->height == target; });
        leads.push_back(lead != candidates.end() ? *lead : candidates.front());
    }

    std::vector<const DASHTrack*> others;
    for (const DASHTrack& track : video)
        if (std::none_of(leads.begin(), leads.end(),
                         [&](const DASHTrack* lead) { return *lead == track; }))
            others.push_back(&track);
    // Lowest picture first, with an unknown height counted as 0. The stable sort keeps the given
    // order among tracks of equal height.
    std::stable_sort(others.begin(), others.end(), [](const DASHTrack* a, const DASHTrack* b) {
        return a->height.value_or(0) < b->height.value_or(0);
    });

    // CODECS has to name the audio format next to the video's; the default track's codec stands
    // for the whole group.
    const QString audioCodecs =
        defaultAudio ? QLatin1Char(',') + attributeText(defaultAudio->codecs) : QString();
    std::vector<const DASHTrack*> entries = leads;
    entries.insert(entries.end(), others.begin(), others.end());
    for (const DASHTrack* track : entries) {
        const SegmentIndex* index = indexOf(*track);
        if (!index)
            continue;
        // Both figures cover video and audio together: a video peak of 4,000,000 and an audio peak
        // of 140,000 are written as 4140000.
        out += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=") +
               QString::number(addRates(index->peakBps(), audioPeak)) +
               QStringLiteral(",AVERAGE-BANDWIDTH=") +
               QString::number(addRates(index->averageBps(), audioAverage)) +
               QStringLiteral(",CODECS=\"") + attributeText(track->codecs) + audioCodecs +
               QLatin1Char('"');
        if (track->width && track->height)
            out += QStringLiteral(",RESOLUTION=") + QString::number(*track->width) +
                   QLatin1Char('x') + QString::number(*track->height);
        // QString::number never uses the locale: always a full stop.
        if (track->fps)
            out += QStringLiteral(",FRAME-RATE=") + QString::number(*track->fps, 'f', 3);
        if (!audio.empty())
            out += QStringLiteral(",AUDIO=\"aud\"");
        out += QLatin1Char('\n') + mediaURL(videoID, *track) + QLatin1Char('\n');
    }

    QStringList pieces;
    // Gives for example "720p avc1 2630kbps": the height, the first four letters of the codec, and
    // the average with audio in whole kilobits, rounded down.
    for (const DASHTrack* lead : leads)
        pieces << QString::number(lead->height.value_or(0)) + QStringLiteral("p ") +
                      lead->codecs.left(4) + QLatin1Char(' ') +
                      QString::number(addRates(rate(*lead), audioAverage) / 1000) +
                      QStringLiteral("kbps");
    return Playlist{std::move(out),
                    QStringLiteral("DASH→HLS ") + pieces.join(QStringLiteral(" | "))};
}

// Lists the track as one initialisation range and one address per segment, all pointing into the
// same remote file. The range is appended with "&", so the track's address must already contain a
// query.
QString DASHSynth::mediaPlaylist(const DASHTrack& track, const SegmentIndex& index) {
    double longest = 0;
    for (const SegmentIndex::Segment& segment : index.segments)
        longest = std::max(longest, segment.duration);
    // HLS allows no segment to exceed the target duration once rounded, so the longest is rounded
    // up: 5.005 seconds gives 6. A track without segments still needs a value and gets 6.
    const std::int64_t targetDuration =
        index.segments.empty() ? 6 : static_cast<std::int64_t>(std::ceil(longest));

    QString out;
    // Only an estimate that saves reallocations; the text may grow beyond it.
    out.reserve(static_cast<qsizetype>((index.segments.size() + 2) * (track.url.size() + 48)));
    out += QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:") +
           QString::number(targetDuration) +
           QStringLiteral("\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-SEGMENTS\n");
    // The range names its last byte, while initEnd is the first byte after the initialisation
    // part: an initEnd of 740 gives 0-739.
    out += QStringLiteral("#EXT-X-MAP:URI=\"") + track.url + QStringLiteral("&range=0-") +
           QString::number(index.initEnd - 1) + QStringLiteral("\"\n");
    for (const SegmentIndex::Segment& segment : index.segments) {
        out += QStringLiteral("#EXTINF:") + QString::number(segment.duration, 'f', 5) +
               QStringLiteral(",\n");
        // The end is inclusive here too: offset 1000 and size 500 give 1000-1499, and a following
        // segment can begin at 1500 without overlap.
        out += track.url + QStringLiteral("&range=") + QString::number(segment.offset) +
               QLatin1Char('-') + QString::number(segment.offset + segment.size - 1) +
               QLatin1Char('\n');
    }
    // Marks the list as complete, so a player does not load it again to look for further segments.
    out += QStringLiteral("#EXT-X-ENDLIST\n");
    return out;
}

} // namespace orvane
