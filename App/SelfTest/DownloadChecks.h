// The run's download stretch, switched on by a download length: the run's
// video downloaded in each quality and played back from the file, a short
// fixture video downloaded through the queue, offline playback and a seek
// preview from this run's compatible download, and a clip export. The run's
// files live in the private temporary folder; the queue's file is removed
// again only from inside the download folder.
#pragma once

#include "Models/VideoMeta.h"
#include "SelfTest/RunContext.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane {

class Downloads;

struct DownloadCheckInputs {
    // A public 19-second video of the site, downloaded through the queue.
    VideoMeta queueVideo = defaultQueueVideo();
    // Where the run's downloads and clip go; the private temporary folder
    // when empty.
    QString folder;

    static VideoMeta defaultQueueVideo();
};

namespace SelfTest {

// "download compatible", its playback, the same for "best", "download
// through the queue" (or its skip line), "offline playback", "timeline
// preview (downloaded file)" and "clip export". limit: seconds per download.
QCoro::Task<> downloadChecks(RunContext& run, Downloads& downloads, double limit,
                             DownloadCheckInputs inputs);

// What a per-quality download check shows of the file it inspected.
struct DownloadedFile {
    double duration = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    int width = 0;
    int height = 0;
    QString codec = QStringLiteral("-");
    std::int64_t bytes = 0;
};
// "%.0fs of video in %.1fs (%.0f× realtime) · WxH codec + audio · %.1f MB";
// "no audio" in place of "+ audio" for a file without a sound track.
QString downloadDetail(const DownloadedFile& file, double elapsed);
// Whether path names something inside folder (after resolving links).
bool isInside(const QString& folder, const QString& path);

} // namespace SelfTest
} // namespace orvane
