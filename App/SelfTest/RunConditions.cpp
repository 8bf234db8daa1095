/*
 * Supplies the predicates that the run polls while waiting, and the pure helpers that pick targets
 * and word the details of its checks. A returned predicate refers to the model or downloads it was
 * given and copies numbers and ids. The models must therefore outlive it, while the other
 * arguments need not. A predicate looks at the state afresh on each call, so it can turn false
 * again after having been true.
 */
#include "SelfTest/RunConditions.h"

#include "Downloads/Downloads.h"
#include "Downloads/VideoCodec.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"

#include <cmath>

namespace orvane::RunConditions {

// The position is tested as well because a player may count as playing before its time has moved.
Condition playbackStarts(const PlayerModel& model) {
    return [&model] {
        return model.isPlaying() && model.currentTime() > 0.5;
    };
}

// A missing size becomes an invalid QSize with height -1, which fails the comparison just like a
// height of 0.
Condition pictureDecoded(const PlayerModel& model) {
    return [&model] {
        return model.player().currentItem().has_value() &&
               model.player().presentationSize().value_or(QSize()).height() > 0;
    };
}

// Both outcomes count, so a wait does not run to its limit for a transcript that will not come.
// Callers must then test for ready themselves.
Condition transcriptSettled(const PlayerModel& model) {
    return [&model] {
        return model.transcriptState() == TranscriptState::ready ||
               model.transcriptState() == TranscriptState::unavailable;
    };
}

Condition captionShowing(const PlayerModel& model) {
    return [&model] {
        return model.captionText().has_value();
    };
}

Condition segmentsArrived(const PlayerModel& model) {
    return [&model] {
        return !model.segments().empty();
    };
}

Condition storyboardArrived(const PlayerModel& model) {
    return [&model] {
        return model.storyboard().has_value();
    };
}

// The prefix sets a translation apart from an ordinary German track, whose code would be plain
// "de". Cues are required too, so a selected track that is still empty does not count.
Condition translatedCaptions(const PlayerModel& model) {
    return [&model] {
        return model.captionTrack() &&
               model.captionTrack()->lang.startsWith(QStringLiteral("de-from-")) &&
               !model.captionCues().empty();
    };
}

Condition commentsSettled(const PlayerModel& model) {
    return [&model] {
        return model.commentsState() == TranscriptState::ready ||
               model.commentsState() == TranscriptState::unavailable;
    };
}

// The limit is exclusive on both sides: for target 100, 98.1 and 101.9 hold while 98 and 102 do
// not. Playing is not required, so it also holds when paused there.
Condition near(const PlayerModel& model, double target) {
    return [&model, target] {
        return std::abs(model.currentTime() - target) < 2;
    };
}

// The cast absorbs tiny deviations of a double: 2.00000001 rounds to 2.0f, whereas 2.001 stays
// different.
Condition doubleSpeed(const PlayerModel& model) {
    return [&model] {
        return static_cast<float>(model.player().rate()) == 2.0f;
    };
}

// For a segment at 100 s this holds from just above 97.5. There is no upper bound, so it stays
// true if the segment has already been skipped.
Condition playingAfterDeepSeek(const PlayerModel& model, double segmentStart) {
    return [&model, segmentStart] {
        return model.isPlaying() && model.currentTime() > segmentStart - 2.5;
    };
}

Condition skipped(const PlayerModel& model, double segmentEnd) {
    return [&model, segmentEnd] {
        return model.currentTime() >= segmentEnd - 0.1;
    };
}

// Both parts are needed: a pause elsewhere in the chapter and playing on past its end each fail.
Condition pausedAtChapterEnd(const PlayerModel& model, double chapterEnd) {
    return [&model, chapterEnd] {
        return !model.isPlaying() && model.currentTime() >= chapterEnd - 0.5;
    };
}

// The limit of 60 s rules out a player that merely continues at a late position after the entry
// has left the list.
Condition playedFromUpNext(const PlayerModel& model, const QString& videoID) {
    return [&model, videoID] {
        return !model.library().org().upNext.contains(videoID) && model.currentTime() < 60 &&
               model.isPlaying();
    };
}

Condition downloadRunning(const Downloads& downloads, const QString& videoID) {
    return [&downloads, videoID] {
        return downloads.active().contains(videoID);
    };
}

Condition downloadStopped(const Downloads& downloads, const QString& videoID) {
    return [&downloads, videoID] {
        return !downloads.active().contains(videoID);
    };
}

// Looks up the library entry on each call, as it may be written while the wait runs. A download
// that ends without being recorded keeps this false, so such a wait lasts until its limit.
Condition downloadRecorded(const PlayerModel& model, const Downloads& downloads,
                           const QString& videoID) {
    return [&model, &downloads, videoID] {
        const std::optional<LibraryEntry> entry = model.library().entry(videoID);
        return entry && entry->download.has_value() && !downloads.active().contains(videoID);
    };
}

Condition playingOffline(const PlayerModel& model) {
    return [&model] {
        return model.isPlaying() && model.currentTime() > 6;
    };
}

// The width of the window counts, not its place: 100 to 131 holds, 100 to 130 does not.
Condition liveWindowOpen(const PlayerModel& model) {
    return [&model] {
        const auto [lower, upper] = model.liveWindow();
        return model.isPlaying() && upper - lower > 30;
    };
}

// The 1 s margin avoids a jump that would hardly move. With starts 0, 60 and 120 at position 59.5,
// 60 is not above 60.5 and the result is 120. Callers must treat 0 as "no chapter".
double nextChapterTarget(const std::vector<Chapter>& chapters, double position) {
    for (const Chapter& chapter : chapters)
        if (chapter.start_time > position + 1)
            return chapter.start_time;
    return 0;
}

// First means first in the given order, which is the earliest only if the list is sorted by time.
std::optional<SkipSegment> skippableSegment(const std::vector<SkipSegment>& segments) {
    for (const SkipSegment& segment : segments)
        if (PlayerModel::autoSkipCategories().contains(segment.category))
            return segment;
    return std::nullopt;
}

// The last chapter gives none, because its end is the end of the video and a stop there would
// prove nothing about chapters. Of three chapters, index 1 yields the second one's end and index 2
// nothing.
std::optional<double> chapterEnd(const PlayerModel& model, double position) {
    const std::optional<int> index = model.chapterIndex(position);
    if (!index || !model.meta())
        return std::nullopt;
    const std::vector<Chapter>& chapters = model.meta()->chapters;
    const auto at = static_cast<std::size_t>(*index);
    if (at + 1 >= chapters.size())
        return std::nullopt;
    return chapters[at].end_time;
}

// Searching from the end picks the innermost bundle when bundles are nested.
// "/A.app/Contents/Resources/bin" becomes "Resources/bin"; a path without the marker is kept
// whole.
QString engineLocationText(const std::optional<QString>& version, const QString& dir) {
    const QString marker = QStringLiteral("/Contents/");
    const qsizetype at = dir.lastIndexOf(marker);
    const QString place = at < 0 ? dir : dir.mid(at + marker.size());
    return QStringLiteral("yt-dlp ") + version.value_or(QStringLiteral("?")) +
           QStringLiteral(" from ") + place;
}

QString captionListEntry(const CaptionTrack& track) {
    return track.isAuto ? QStringLiteral("auto-") + track.lang
                        : track.lang + QStringLiteral(" (creator)");
}

QString selectedCaptionText(const CaptionTrack& track) {
    return track.name + QStringLiteral(", ") +
           (track.isAuto ? QStringLiteral("auto-generated")
                         : QStringLiteral("written by the creator"));
}

QString segmentText(const SkipSegment& segment) {
    return segment.category + QLatin1Char('@') + fmtTime(segment.start);
}

QString audioTracksText(const QStringList& names, const std::optional<QString>& selected) {
    return names.join(QStringLiteral(", ")) + QStringLiteral(" \u00b7 selected: ") +
           selected.value_or(QStringLiteral("-"));
}

QString tileSizeText(const QImage& image) {
    return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

// The time in the text is fixed, so the caller must have taken the picture at 8 s.
std::optional<QString> frameText(const std::optional<QImage>& image) {
    if (!image)
        return std::nullopt;
    return tileSizeText(*image) + QStringLiteral(" frame at 0:08");
}

std::optional<QString> codecText(const std::optional<VideoCodec>& codec) {
    if (!codec)
        return std::nullopt;
    return codec->code;
}

// Keeps the order of the results. 1199 s is kept and 1200 s dropped; a result without a duration
// is kept although it may be long.
std::vector<SearchResult> shortResults(const std::vector<SearchResult>& results) {
    std::vector<SearchResult> selected;
    for (const SearchResult& result : results)
        if (result.duration.value_or(0) < 1200)
            selected.push_back(result);
    return selected;
}

// Rows that name no licence file are passed over, so they do not show up as missing. The lookup is
// a parameter, which lets a caller supply its own source of texts.
QStringList withoutLicenceText(const std::vector<Attribution>& rows,
                               const std::function<std::optional<QString>(const QString&)>& text) {
    QStringList names;
    for (const Attribution& row : rows)
        if (row.file && !text(*row.file))
            names.append(row.name);
    return names;
}

} // namespace orvane::RunConditions
