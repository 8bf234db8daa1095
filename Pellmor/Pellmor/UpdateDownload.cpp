/*
 * Streams an archive into a temporary file beside its destination and renames it into place once
 * status and size have been accepted. Progress passes two stages: DownloadProgress thins out the
 * transfer's calls on whatever thread they come, then a queued call carries the remaining ones to
 * the main thread, where ReportChannel passes them on or drops them. The channel is closed as soon
 * as the transfer ends, so no stage follows the outcome. requestFor sets the address rules for
 * feed and archive requests alike.
 */
#include "UpdateDownload.h"

#include "ByteCountFormat.h"
#include "PellmorStrings.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Places/Places.h"
#include "UpdateManifest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace orvane::pellmor {

void DownloadProgress::operator()(std::int64_t written, std::int64_t expected) {
    if (expected < 1) {
        {
            // The lock guards only the remembered value and is released before onProgress_ runs,
            // so the callback can't block other callers on it. lastWritten_ starts at -1, so a
            // first call with 0 bytes still gets through.
            const std::lock_guard guard(lock_);
            // The transfer also calls while nothing arrives; only new bytes count.
            if (written == lastWritten_)
                return;
            lastWritten_ = written;
        }
        onProgress_(written, std::nullopt);
        return;
    }
    const double fraction = static_cast<double>(written) / static_cast<double>(expected);
    {
        const std::lock_guard guard(lock_);
        // Measured from the last forwarded step, not the last call, so small steps add up. For
        // 5,242,880 expected bytes the first report comes once 52,429 have arrived.
        if (fraction - lastFraction_ < 0.01)
            return;
        lastFraction_ = fraction;
    }
    onProgress_(written, expected);
}

namespace UpdateDownload {
namespace {

// Reports reach the main thread through the event loop; once the download
// has returned they are stale and dropped.
struct ReportChannel {
    StageReport report;
    bool closed = false; // main thread only
};

// Removes the transfer's file on every way out unless it was moved.
struct TemporaryFile {
    QString path;
    ~TemporaryFile() {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

HttpRequest requestFor(const QUrl& url) {
    if (!isArchiveAddressAllowed(url))
        throw HttpError(
            HttpError::Kind::refusedScheme,
            localized("the address is not https", "Reason why an update address is refused."));
    HttpRequest request;
    request.url = url;
    // A test address is plain http, which httpsOnly would refuse; not following redirects keeps
    // such a request from being sent on to another address.
    if (isTestAddress(url))
        request.followRedirects = false;
    else
        request.httpsOnly = true;
    return request;
}

QCoro::Task<std::optional<InstallFailure>> download(QUrl url, std::optional<std::int64_t> expected,
                                                    QString destination, StageReport report,
                                                    std::stop_token stop, std::int64_t mostBytes) {
    report(InstallStage::downloading(0, expected));
    if (!isArchiveAddressAllowed(url))
        co_return InstallFailure::download(
            localized("the archive's address is not https",
                      "Reason inside \"Couldn't download the update: %@\"."));

    auto channel = std::make_shared<ReportChannel>(ReportChannel{std::move(report)});
    QObject* mainContext = QCoreApplication::instance();
    auto progress = std::make_shared<DownloadProgress>(
        [channel, mainContext](std::int64_t received, std::optional<std::int64_t> total) {
            // The queued call holds the channel by shared pointer because it may run after
            // download has returned and its locals are gone.
            QMetaObject::invokeMethod(
                mainContext,
                [channel, received, total] {
                    if (!channel->closed)
                        channel->report(InstallStage::downloading(received, total));
                },
                Qt::QueuedConnection);
        });

    TemporaryFile partial;
    Places::NewFile file;
    try {
        // Created in the destination's own folder because rename can't move a file between file
        // systems.
        file = Places::createUniqueFile(QFileInfo(destination).absolutePath(),
                                        QStringLiteral(".pellmor-"), QStringLiteral(".download"));
    } catch (const PlacesError& error) {
        channel->closed = true;
        co_return InstallFailure::install(QString::fromStdString(error.what()));
    }
    partial.path = file.path;

    // requestFor throws for a refused address, and this call lies outside the try block below; the
    // address check at the top returns before that can happen.
    HttpRequest request = requestFor(url);
    request.timeout = std::chrono::milliseconds(0);
    // One byte past the announced size is enough to know the answer is wrong.
    const std::int64_t bound = std::clamp<std::int64_t>(mostBytes, 0, maxArchiveBytes);
    // With 5,242,880 bytes announced, reading stops at 5,242,881. A negative announced size counts
    // as 0 here, which leaves a limit of 1.
    request.readAtMost = expected ? std::max<std::int64_t>(0, *expected) + 1 : bound + 1;
    request.outputFd = file.fd.get();
    request.progress = [progress](qint64 received, qint64 total) {
        (*progress)(received, total);
    };
    request.stop = stop;

    std::optional<HttpResponse> response;
    std::optional<InstallFailure> failure;
    try {
        auto fetching = Http::fetchAsync(std::move(request));
        response = co_await fetching;
    } catch (const HttpError& error) {
        failure = error.kind() == HttpError::Kind::cancelled
                      ? InstallFailure::cancelled()
                      : InstallFailure::download(error.message());
    }
    channel->closed = true;
    if (failure)
        co_return failure;
    // A stop that arrives just as the transfer completes still counts as cancelled, and an older
    // file at destination stays.
    if (stop.stop_requested())
        co_return InstallFailure::cancelled();

    // Tested before the size, so an error page is reported by its status and not as a wrong size.
    // Other 2xx answers fail too: a 206, for one, carries only part of a file.
    if (response->status != 200)
        co_return InstallFailure::download(localizedFormat(
            "the server returned %lld",
            "Reason inside \"Couldn't download the update: %@\". The argument is an HTTP status "
            "code, e.g. 404.",
            {QString::number(response->status)}));
    struct stat info {};
    if (!expected && response->bytesReceived > bound)
        co_return InstallFailure::download(localizedFormat(
            "the archive is larger than %@",
            "Reason inside \"Couldn't download the update: %@\". The argument is an exact size.",
            {ByteCountFormat::exactBytes(bound)}));
    if (expected && ::fstat(file.fd.get(), &info) == 0 && info.st_size != *expected)
        co_return InstallFailure::download(localizedFormat(
            "expected %@, received %@",
            "Reason inside \"Couldn't download the update: %@\". The arguments are exact sizes, "
            "e.g. \"5,242,880 bytes\".",
            {ByteCountFormat::exactBytes(*expected), ByteCountFormat::exactBytes(info.st_size)}));
    file.fd.reset();

    QFile::remove(destination);
    if (::rename(QFile::encodeName(partial.path).constData(),
                 QFile::encodeName(destination).constData()) != 0)
        co_return InstallFailure::install(QString::fromLocal8Bit(std::strerror(errno)));
    partial.path.clear();
    co_return std::nullopt;
}

} // namespace UpdateDownload
} // namespace orvane::pellmor
