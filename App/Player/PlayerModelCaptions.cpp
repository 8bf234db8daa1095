// Captions and transcript: the selected track's cues (cached per video and
// track, fetched again or re-resolved when their address ran out), the line
// shown at the position, machine translations and the transcript.
#include "Library/Library.h"
#include "Library/LibraryFiles.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Resolver/CaptionCues.h"
#include "Resolver/ResolverError.h"
#include "Resolver/Transcript.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace orvane {

namespace {

// A track address must stay valid this long for its cues to be fetched.
constexpr double captionURLMargin = 300;
// Separates the target language from the source in a translated track's lang. In "de-from-en" it
// starts at index 2, so the part to its left is "de".
const QLatin1StringView translationMark{"-from-"};

// The cached transcript of a video. The key came from the engine or the
// site: only a well-formed one names a file, and only one directly in the
// folder (a link planted there is not followed).
std::vector<TranscriptLine> cachedTranscript(const QString& libraryFolder, const QString& id) {
    if (!VideoKey::isWellFormed(id))
        return {};
    const QString folder =
        QFileInfo(libraryFolder + QStringLiteral("/transcripts")).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, which is simply a video without
    // a cached transcript.
    if (folder.isEmpty())
        return {};
    const QFileInfo file(folder + QLatin1Char('/') + id + QStringLiteral(".json"));
    if (file.isSymLink() || !file.isFile() ||
        QFileInfo(file.absolutePath()).canonicalFilePath() != folder)
        return {};
    const std::optional<QByteArray> data = LibraryFiles::read(file.filePath());
    if (!data)
        return {};
    try {
        return json::decode<std::vector<TranscriptLine>>(*data);
    } catch (const std::exception&) {
        // An unreadable cache counts as no cache, so startCaptions goes on as if the file were
        // absent.
        return {};
    }
}

} // namespace

// Picks the track that translations are made from. The first automatic track wins even when a
// written one precedes it; otherwise the first remaining track is used. Tracks that are
// translations themselves are skipped, so a translation is never stacked on another, and a list of
// only those gives nullopt.
std::optional<CaptionTrack>
PlayerModel::translationSource(const std::vector<CaptionTrack>& tracks) {
    std::optional<CaptionTrack> first;
    for (const CaptionTrack& track : tracks) {
        if (track.lang.contains(translationMark) ||
            track.name.endsWith(QLatin1StringView("(auto-translated)")))
            continue;
        if (track.isAuto)
            return track;
        if (!first)
            first = track;
    }
    return first;
}

void PlayerModel::setCaptionTrack(std::optional<CaptionTrack> track) {
    if (captionTrack_ == track)
        return;
    captionTrack_ = std::move(track);
    emit captionsChanged();
}

void PlayerModel::setCaptionCues(std::vector<CaptionCue> cues) {
    if (captionCues_ == cues)
        return;
    captionCues_ = std::move(cues);
    emit captionsChanged();
}

void PlayerModel::setCaptionText(std::optional<QString> text) {
    if (captionText_ == text)
        return;
    captionText_ = std::move(text);
    emit captionTextChanged();
}

// Lines and state change together under one signal, so listeners do not see new lines paired with
// the old state.
void PlayerModel::setTranscript(std::vector<TranscriptLine> lines, TranscriptState state) {
    if (transcript_ == lines && transcriptState_ == state)
        return;
    transcript_ = std::move(lines);
    transcriptState_ = state;
    emit transcriptChanged();
}

void PlayerModel::setTranscriptState(TranscriptState state) {
    if (transcriptState_ == state)
        return;
    transcriptState_ = state;
    emit transcriptChanged();
}

// The preference is written even when unchanged. The caption is recomputed at once, so the line
// appears or disappears without waiting for the position to move.
void PlayerModel::setShowCaptions(bool show) {
    const bool changed = showCaptions_ != show;
    showCaptions_ = show;
    defaults_.set(QStringLiteral("captions"), show);
    updateCaption();
    if (changed)
        emit settingsChanged();
}

// The comparison is strict: an address with 301 seconds left is fetched from, one with exactly 300
// is resolved again first.
bool PlayerModel::lastsForCues(const CaptionTrack& track) const {
    return Resolver::expiry(track.url).secondsSince(clock_.now()) > captionURLMargin;
}

// Tries the cheapest source first: cached cues, then a fetch from an address that still lasts,
// then a new resolve. The first two return early, because applyCues and loadCaptions take care of
// the transcript themselves.
void PlayerModel::startCaptions(const LibraryEntry& entry) {
    const QString& id = entry.id;
    if (captionTrack_) {
        // An empty cached list counts as a miss, so the cues are fetched again.
        if (std::optional<std::vector<CaptionCue>> cues =
                library_.cachedCues(id, captionTrack_->id());
            cues && !cues->empty()) {
            applyCues(std::move(*cues));
            return;
        }
        if (lastsForCues(*captionTrack_)) {
            loadCaptions(id, *captionTrack_);
            return;
        }
    }
    // A cached transcript can be read while the resolve below is still running. Without one, a
    // caption list that is known but empty means there is nothing to wait for.
    if (std::vector<TranscriptLine> cached = cachedTranscript(library_.folder(), id);
        !cached.empty())
        setTranscript(std::move(cached), TranscriptState::ready);
    else if (entry.captions && captionTracks_.empty())
        setTranscriptState(TranscriptState::unavailable);
    // A selected track reaching here has run out; a list or the translation
    // languages never learnt come with a fresh resolve.
    if (captionTrack_ || !entry.captions || !entry.translatable)
        refreshCaptionTracks(id);
}

void PlayerModel::loadCaptions(const QString& id, const CaptionTrack& track) {
    // Lines already shown stay readable during the fetch; the loading state is only for an empty
    // transcript.
    if (transcript_.empty())
        setTranscriptState(TranscriptState::loading);
    // The lambda captures nothing and takes its arguments by value. They live in the coroutine's
    // frame, whereas captures would vanish with the lambda when loadCaptions returns, long before
    // the fetch ends.
    auto run = [](QPointer<PlayerModel> self, QString id, CaptionTrack track) -> QCoro::Task<> {
        const QString key = track.id();
        std::vector<CaptionCue> cues;
        std::exception_ptr failure;
        try {
            // A malformed or relative address is thrown into the same handler as a network error,
            // so both are logged and reported alike.
            const QUrl url(track.url, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative())
                throw std::runtime_error("bad URL");
            auto fetching = Resolver::cues(track.url, track.format);
            cues = co_await fetching;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            Log::error(QStringLiteral("captions ") + id + QLatin1Char(' ') + key +
                       QStringLiteral(": ") + describeFailure(failure));
            // A late failure must not touch another video's state, nor hide a transcript that is
            // already there.
            if (self && self->entryID_ == id && self->transcript_.empty())
                self->setTranscriptState(TranscriptState::unavailable);
            co_return;
        }
        // The model may have been destroyed during the await, so the pointer is checked before
        // members are used.
        if (!self)
            co_return;
        // Cached whatever plays now: switching back needs no network.
        self->library_.storeCues(id, key, cues);
        // The user may have changed video or track meanwhile. If track B was picked while A was
        // loading, A's cues go to the cache above and B stays on screen.
        if (self->entryID_ == id && self->captionTrack_ && self->captionTrack_->id() == key)
            self->applyCues(std::move(cues));
    };
    run(QPointer<PlayerModel>(this), id, track);
}

void PlayerModel::refreshCaptionTracks(const QString& id) {
    auto run = [](QPointer<PlayerModel> self, QString id) -> QCoro::Task<> {
        std::optional<Resolver::Resolved> resolved;
        try {
            // A QCoro task runs at once up to its first suspension, so the model is still alive
            // here. After the await it has to be checked again.
            auto resolving =
                Resolver::resolve(self->library_.source(id), self->engine_, self->resolveOptions_);
            resolved = co_await resolving;
        } catch (...) {
        }
        // A result for a video no longer loaded is dropped whole, without updating the library
        // either.
        if (!self || self->entryID_ != id) {
            co_return;
        }
        if (!resolved) {
            // Only an undecided state changes, so a transcript that startCaptions took from the
            // cache stays ready when the resolve fails.
            if (self->transcriptState_ == TranscriptState::none)
                self->setTranscriptState(TranscriptState::unavailable);
            co_return;
        }
        self->adoptCaptionTracks(id, *resolved);
    };
    run(QPointer<PlayerModel>(this), id);
}

// Stores the fresh lists in the library and the model, then carries the selection over to them.
// The selected track has to be replaced even when its id is unchanged, since its old address may
// have run out.
void PlayerModel::adoptCaptionTracks(const QString& id, const Resolver::Resolved& resolved) {
    library_.update(id, true, [&resolved](LibraryEntry& entry) {
        entry.captions = resolved.captions;
        entry.storyboard = resolved.storyboard;
        entry.translatable = resolved.translatable;
    });
    captionTracks_ = resolved.captions;
    storyboard_ = resolved.storyboard;
    translatable_ = resolved.translatable;

    std::optional<CaptionTrack> carried;
    if (captionTrack_) {
        for (const CaptionTrack& track : captionTracks_)
            if (track.id() == captionTrack_->id()) {
                carried = track;
                break;
            }
        // A machine translation is not in the site's list: made again from
        // the new source, so it stays selected.
        const qsizetype mark = captionTrack_->lang.indexOf(translationMark);
        // For "de-from-en" the mark is at 2, so "de" is translated again from the source that
        // translationSource picks now. Without a source nothing is carried and the first listed
        // track is taken below.
        if (!carried && mark >= 0)
            if (const std::optional<CaptionTrack> source = translationSource(captionTracks_)) {
                carried = Resolver::translated(*source, captionTrack_->lang.left(mark));
                captionTracks_.push_back(*carried);
            }
    }
    // Emitted after a remade translation has joined the list, so listeners find the selected track
    // in it.
    emit videoChanged();

    std::optional<CaptionTrack> selected = carried;
    if (!selected && !captionTracks_.empty())
        selected = captionTracks_.front();
    setCaptionTrack(selected);
    // A carried track whose cues are already loaded needs no fetch. A different track does,
    // because the cues held belong to the former one.
    if (captionTrack_ && (captionCues_.empty() || !carried))
        loadCaptions(id, *captionTrack_);
    if (!captionTrack_ && transcriptState_ != TranscriptState::ready)
        setTranscriptState(TranscriptState::unavailable);
}

void PlayerModel::applyCues(std::vector<CaptionCue> cues) {
    // The paragraphs must be built before the cues are moved away on the next line.
    std::vector<TranscriptLine> lines = Resolver::paragraphs(cues);
    setCaptionCues(std::move(cues));
    const TranscriptState state =
        lines.empty() ? TranscriptState::unavailable : TranscriptState::ready;
    setTranscript(std::move(lines), state);
    // Shows the right line at once, also while the position stands still.
    updateCaption();
}

void PlayerModel::updateCaption() {
    std::optional<QString> text;
    if (showCaptions_ && !captionCues_.empty()) {
        const double t = currentTime_;
        // The last cue starting at or before t (the cues ascend by start).
        qsizetype low = 0;
        qsizetype high = static_cast<qsizetype>(captionCues_.size()) - 1;
        // Stays -1 when t lies before the first cue, and then no line is shown. With starts 0, 2,
        // 5, 9 and t = 6 the search probes indexes 1, 2 and 3 and ends with found = 2.
        qsizetype found = -1;
        while (low <= high) {
            const qsizetype middle = (low + high) / 2;
            if (t >= captionCues_[static_cast<std::size_t>(middle)].start) {
                found = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        if (found >= 0) {
            QStringList active;
            // Cues may overlap, so up to three before the found one are checked too: found = 5
            // looks at 2 to 5, found = 1 at 0 and 1.
            for (qsizetype i = std::max<qsizetype>(0, found - 3); i <= found; ++i) {
                const CaptionCue& cue = captionCues_[static_cast<std::size_t>(i)];
                // The end is exclusive: a cue ending exactly at t is already gone.
                if (cue.end > t)
                    active << cue.text;
            }
            // At most the two latest active cues are shown, one under the other; with three
            // active, the earliest is dropped.
            if (!active.isEmpty())
                text =
                    active.mid(std::max<qsizetype>(0, active.size() - 2)).join(QLatin1Char('\n'));
        }
    }
    setCaptionText(std::move(text));
}

void PlayerModel::selectCaptionTrack(const CaptionTrack& track) {
    if (!entryID_)
        return;
    const QString id = *entryID_;
    // The track must be set before any loading starts, because loadCaptions and adoptCaptionTracks
    // compare their results with captionTrack_.
    setCaptionTrack(track);
    // Clears the former track's cues, so its lines cannot appear under the new name. The empty
    // list also makes adoptCaptionTracks load cues after a resolve.
    setCaptionCues({});
    setCaptionText(std::nullopt);
    if (std::optional<std::vector<CaptionCue>> cues = library_.cachedCues(id, track.id());
        cues && !cues->empty())
        applyCues(std::move(*cues));
    else if (lastsForCues(track))
        loadCaptions(id, track);
    else
        refreshCaptionTracks(id);
    // Choosing a track turns captions on, even if they were off.
    setShowCaptions(true);
    show(QStringLiteral("Captions: ") + track.name);
}

void PlayerModel::translateCaptions(const QString& language) {
    const std::optional<CaptionTrack> source = translationSource(captionTracks_);
    if (!source) {
        show(QStringLiteral("This video has no captions to translate"));
        return;
    }
    const CaptionTrack translation = Resolver::translated(*source, language);
    // Compared by id, so asking for the same language twice selects the listed track instead of
    // adding a duplicate.
    const bool listed =
        std::any_of(captionTracks_.begin(), captionTracks_.end(),
                    [&](const CaptionTrack& t) { return t.id() == translation.id(); });
    if (!listed) {
        captionTracks_.push_back(translation);
        emit videoChanged();
    }
    selectCaptionTrack(translation);
}

void PlayerModel::toggleCaptions() {
    // Without a track the setting stays as it was, and the message tells a video that has no
    // captions from one whose captions are not ready.
    if (!captionTrack_) {
        show(transcriptState_ == TranscriptState::unavailable
                 ? QStringLiteral("This video has no captions")
                 : QStringLiteral("Captions are still loading"));
        return;
    }
    setShowCaptions(!showCaptions_);
    if (!showCaptions_) {
        show(QStringLiteral("Captions off"));
        return;
    }
    QString text = QStringLiteral("Captions on · ") + captionTrack_->name;
    if (!captionTrack_->isAuto)
        text += QStringLiteral(", written by the creator");
    show(text);
}

} // namespace orvane
