// What the self-test run waits for after each of its actions, and the small
// selections and texts its checks are made of. Each condition reads the live
// models on every call and changes nothing; thresholds are strict or
// inclusive exactly as the checks need them.
#pragma once

#include "Models/CaptionTrack.h"
#include "Models/Chapter.h"
#include "Models/SearchResult.h"
#include "Models/SkipSegment.h"
#include "Shell/Attributions.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class Downloads;
class PlayerModel;
struct VideoCodec;

namespace RunConditions {

using Condition = std::function<bool()>;

// ---- Conditions, in the order the run waits for them -----------------------

// Playing and past half a second.
Condition playbackStarts(const PlayerModel& model);
// The current item has decoded a picture (its height is above 0).
Condition pictureDecoded(const PlayerModel& model);
// The transcript is ready or known to be unavailable.
Condition transcriptSettled(const PlayerModel& model);
// A caption is on screen.
Condition captionShowing(const PlayerModel& model);
Condition segmentsArrived(const PlayerModel& model);
Condition storyboardArrived(const PlayerModel& model);
// A machine translation into German is selected and has cues.
Condition translatedCaptions(const PlayerModel& model);
Condition commentsSettled(const PlayerModel& model);
// Within 2 s of target.
Condition near(const PlayerModel& model, double target);
// The player's rate, as a single-precision number, is exactly 2.
Condition doubleSpeed(const PlayerModel& model);
// Playing, past 2.5 s before the segment's start.
Condition playingAfterDeepSeek(const PlayerModel& model, double segmentStart);
// At or past a tenth of a second before the segment's end.
Condition skipped(const PlayerModel& model, double segmentEnd);
// Paused at or past half a second before the chapter's end.
Condition pausedAtChapterEnd(const PlayerModel& model, double chapterEnd);
// The video has left Up Next and plays again from its first minute.
Condition playedFromUpNext(const PlayerModel& model, const QString& videoID);
Condition downloadRunning(const Downloads& downloads, const QString& videoID);
Condition downloadStopped(const Downloads& downloads, const QString& videoID);
// Its download is recorded and nothing runs for it any more.
Condition downloadRecorded(const PlayerModel& model, const Downloads& downloads,
                           const QString& videoID);
// Playing and past 6 s.
Condition playingOffline(const PlayerModel& model);
// Playing with a seekable window of more than 30 s.
Condition liveWindowOpen(const PlayerModel& model);

// ---- Values bound to the conditions ---------------------------------------

// The start of the first chapter (in stored order) beginning more than 1 s
// after position; 0 when none does.
double nextChapterTarget(const std::vector<Chapter>& chapters, double position);
// The first segment whose category is skipped automatically.
std::optional<SkipSegment> skippableSegment(const std::vector<SkipSegment>& segments);
// The end of the chapter at position, when another chapter follows it.
std::optional<double> chapterEnd(const PlayerModel& model, double position);

// ---- Texts and selections of the checks ------------------------------------

// "yt-dlp <version or ?> from <dir after its last /Contents/, else whole>".
QString engineLocationText(const std::optional<QString>& version, const QString& dir);
// "auto-<lang>" or "<lang> (creator)".
QString captionListEntry(const CaptionTrack& track);
// "<name>, auto-generated" or "<name>, written by the creator".
QString selectedCaptionText(const CaptionTrack& track);
// "<category>@<fmtTime(start)>".
QString segmentText(const SkipSegment& segment);
// The names joined by ", ", then " · selected: " and the selected or "-".
QString audioTracksText(const QStringList& names, const std::optional<QString>& selected);
// "<width>x<height>" in pixels.
QString tileSizeText(const QImage& image);
// "<width>x<height> frame at 0:08"; none without an image.
std::optional<QString> frameText(const std::optional<QImage>& image);
// The code of the file's first video track; none without one.
std::optional<QString> codecText(const std::optional<VideoCodec>& codec);
// The results under 20 minutes (no duration counts as 0).
std::vector<SearchResult> shortResults(const std::vector<SearchResult>& results);
// The names of the rows that name a licence file whose text is not found.
QStringList withoutLicenceText(const std::vector<Attribution>& rows,
                               const std::function<std::optional<QString>(const QString&)>& text);

} // namespace RunConditions
} // namespace orvane
