// Downloads an update archive to a file with throttled progress reports, and
// checks the answer's status and size.
#pragma once

#include "InstallFailure.h"
#include "InstallStage.h"
#include "Platform/Http/HttpClient.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace orvane::pellmor {

// Called on the main thread with each stage of an install.
using StageReport = std::function<void(const InstallStage&)>;

// Thins out the transfer's progress calls (any thread): without a known
// length every call is forwarded; with one, only steps of at least 1 %.
class DownloadProgress {
public:
    using Forward = std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;
    explicit DownloadProgress(Forward onProgress) : onProgress_(std::move(onProgress)) {}

    void operator()(std::int64_t written, std::int64_t expected);

private:
    Forward onProgress_;
    std::mutex lock_;
    double lastFraction_ = 0;
    std::int64_t lastWritten_ = -1;
};

namespace UpdateDownload {

// The largest archive fetched when the manifest announces no size.
inline constexpr std::int64_t maxArchiveBytes = 4LL * 1024 * 1024 * 1024;

// The request for a feed or archive address: https only, redirects
// included; a test address is fetched without following redirects at all.
// Throws HttpError (refusedScheme) for any other address.
HttpRequest requestFor(const QUrl& url);

// Downloads url to destination (replacing it), reporting downloading stages
// through report on the main thread; reports that arrive after the download
// has returned are dropped, so the stage never goes back. The transfer stops
// as soon as it holds more than expected (or, without one, mostBytes) bytes.
// The failure, or none when the archive lies at destination. A partial file
// never stays.
QCoro::Task<std::optional<InstallFailure>> download(QUrl url, std::optional<std::int64_t> expected,
                                                    QString destination, StageReport report,
                                                    std::stop_token stop,
                                                    std::int64_t mostBytes = maxArchiveBytes);

} // namespace UpdateDownload
} // namespace orvane::pellmor
