// The download job: makes one checked MP4 stream copy of one library video,
// written under a hidden name beside its target and renamed into place once
// checked.
// It reuses the entry's stored stream while it stays valid for more than 15
// minutes (HLS and direct streams only), else resolves the video; then the
// application fetches the DASH tracks itself, or the transcoding job reads
// the remote HLS variant and rendition, or the other site's file; the result
// is remuxed, checked and recorded on the entry. It keeps the video's
// Downloads::Active record current (fraction, speed, the running job) and
// stops when Downloads::cancel() is called for the video.
//
// Main thread only; only the byte-range fetches run on workers.
#pragma once

#include "Downloads/Downloads.h"
#include "Resolver/Resolution.h"
#include "Trelix/Input.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

class DASHSynth;

// The error of a job that was cancelled before its transcoding job started,
// or whose manager went away.
class DownloadCancelled : public std::runtime_error {
public:
    DownloadCancelled() : std::runtime_error("Download cancelled") {}
};

// What the job works with; the application's own parts by default.
struct DownloadJobOptions {
    Engine* engine = nullptr; // Engine::shared()
    Resolver::ResolveOptions resolve;
    DASHSynth* dash = nullptr;              // DASHSynth::shared()
    std::shared_ptr<trelix::FFmpeg> ffmpeg; // the manager's
    // How long a remote input may send nothing before the job fails with
    // "Download failed: the server stopped sending."
    std::chrono::milliseconds readTimeout = trelix::defaultReadTimeout;
};

class DownloadJob : public std::enable_shared_from_this<DownloadJob> {
public:
    using Options = DownloadJobOptions;
    using Quality = Downloads::Quality;

    static constexpr double reuseMargin = 900; // seconds a stored stream must stay valid
    static constexpr int parallel = 6;
    static constexpr std::int64_t chunk = 4 * 1024 * 1024;
    static constexpr double fetchShare = 0.95; // of the fraction, on the DASH road

    static std::shared_ptr<DownloadJob> create(Options options = {});

    // The manager's job seam; the manager is made with it and then attached.
    //   auto job = DownloadJob::create();
    //   Downloads downloads(library, clock, job->seam());
    //   job->attach(downloads);
    Downloads::StartJob seam();
    void attach(Downloads& manager) { manager_ = &manager; }

    // The job itself (see Downloads::StartJob); gives the written file.
    QCoro::Task<QString> start(QString id, Quality quality, std::optional<double> limit,
                               std::optional<QString> destination);

    // The folder the DASH tracks of a video are fetched into.
    static QString fetchFolder(const QString& id);

    struct Private {};
    DownloadJob(Private, Options options) : options_(std::move(options)) {}

private:
    Options options_;
    QPointer<Downloads> manager_;
};

} // namespace orvane
