// Saves a stretch of a library video as an MP4 file of its own, without
// re-encoding: the finished download when there is one, else the stored
// stream while it stays valid for more than 15 minutes, else a freshly
// resolved one; every input is read only over the stretch, and the chosen
// streams are copied into the file by the transcoding service.
//
// Main thread only. Nothing is kept between exports; several may run at once.
#pragma once

#include "Downloads/Downloads.h"
#include "Trelix/TimeRange.h"

#include <QCoroTask>
#include <QString>
#include <stop_token>

namespace orvane {

class ClipExport {
public:
    static constexpr double reuseMargin = 900; // seconds a stored stream must stay valid

    // The read window of every input: from the larger of from and 0 to to.
    // A start before the video would otherwise lengthen the clip past to.
    static trelix::TimeRange window(double from, double to);

    // See Downloads::exportClip().
    static QCoro::Task<void> run(Downloads& manager, QString id, double from, double to,
                                 QString destination, std::stop_token stop);

    ClipExport() = delete;
};

} // namespace orvane
