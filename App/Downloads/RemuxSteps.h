// The steps every stream copy of the download manager shares: clearing and
// creating the destination, checking remote addresses, the one MP4 stream
// copy conversion, and the transcoder's own words for a failed job.
#pragma once

#include "Models/VideoMeta.h"
#include "Trelix/Conversion.h"
#include "Trelix/FFmpegError.h"
#include "Trelix/Input.h"
#include "Trelix/LogMessage.h"
#include "Trelix/TimeRange.h"

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace orvane::RemuxSteps {

// Removes a file or a link at path (never what a link points to); anything
// else, a folder above all, stays: a destination the user or a caller named
// is never emptied recursively. Errors are ignored.
void removeFile(const QString& path);

// Removes one of our own fetch folders with everything in it (or a file or
// link left at its path). Errors are ignored.
void removeFolder(const QString& path);

// A new private (0700) folder at path: whatever a crash or an earlier run
// left there is removed first, never reused or followed.
void makeFreshFolder(const QString& path);

// A new empty file at path, never through a link left there.
bool createEmpty(const QString& path);

// A stream copy is written under a hidden name of this form in its target's
// own folder and renamed into place once checked: a copy cut short (a slow
// server, a quit) never lies in the folder under the video's name.
inline constexpr QLatin1StringView partialPrefix{".orvane-partial-"};
inline constexpr QLatin1StringView partialSuffix{".mp4"};

// A new empty hidden file beside target (never through a link), for the
// copy to be written into; none when the folder takes no new file. The
// copy counts as under way in this process until it is moved into place or
// discarded.
std::optional<QString> createPartialBeside(const QString& target);

// Renames the checked copy at partial to target: a file or link at target
// is replaced, never written through. False (partial left) on failure.
bool movePartial(const QString& partial, const QString& target);

// Removes a hidden copy that will not be put in place.
void discardPartial(const QString& partial);

// Removes the hidden copies that runs cut short left directly in folder
// (regular files and links of the partial form only), never one that a copy
// of this process is writing: the sweep at start runs on a worker, and a
// download may have begun meanwhile. Waits on the disk.
void removePartials(const QString& folder);

// Whether a job's log says that a remote input stopped sending: ffmpeg's
// read time-out ("Connection timed out") on an error line.
bool saysServerStopped(const std::vector<trelix::LogMessage>& log);

// A web address (http or https) with a host, or none.
std::optional<QUrl> webURL(const QString& text);

// A remote input read from url.
trelix::Input remoteInput(const QUrl& url, std::optional<trelix::TimeRange> window);

// The one conversion of a remux: every video stream of the first input and
// every audio stream, if any, of the second (of the first when there is
// only one),
// copied unchanged into an MP4 file at destination, tagged with the video's
// title, channel and link (opening at `at` when given).
trelix::Conversion streamCopy(std::vector<trelix::Input> inputs, const QString& destination,
                              const VideoMeta& meta, std::optional<double> at,
                              std::optional<trelix::TimeRange> cut);

// The text of the last error-level line of a failed job's log; none for
// other errors and for logs without one.
std::optional<QString> lastErrorLine(const trelix::FFmpegError& error);

// The error line that tells the user most: the last one that names a
// format an MP4 file cannot hold (see Downloads::plain), else the last one.
// ffmpeg follows that complaint with generic lines ("Error initializing
// output stream …"), which would hide it.
std::optional<QString> telling(const trelix::FFmpegError& error);

} // namespace orvane::RemuxSteps
