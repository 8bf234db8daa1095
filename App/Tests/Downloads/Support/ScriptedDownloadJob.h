// A scripted download job: each job waits until the test ends it with a
// file (written and recorded as the real job does) or an error. Jobs carry a
// real transcoding job handle whose cancellation ends the job with an error
// from the event loop, as the service's answer would.
#pragma once

#include "Downloads/Downloads.h"

#include <QString>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Clock;
class Library;

class ScriptedDownloadJob {
public:
    // One call of the job.
    struct Call {
        QString id;
        Downloads::Quality quality = Downloads::Quality::compatible;
        bool ended = false;
        std::optional<std::string> error;
        std::coroutine_handle<> waiter;
    };
    // Where a finished job's file goes; it may throw to fail the job.
    using PathFor = std::function<QString(const QString& id)>;

    // Finished jobs are recorded at recordedBytes, finished at the clock's now.
    ScriptedDownloadJob(Clock& clock, PathFor pathFor, std::int64_t recordedBytes);

    // Runs one job for the manager: shown as its active job until ended.
    QCoro::Task<QString> run(Downloads& manager, Library& library, QString id,
                             Downloads::Quality quality);
    // Ends a job: successfully, or with the error text.
    void end(Call& call, std::optional<std::string> error = std::nullopt);

    std::vector<std::shared_ptr<Call>> calls;

private:
    Clock& clock_;
    PathFor pathFor_;
    std::int64_t recordedBytes_;
};

} // namespace orvane
