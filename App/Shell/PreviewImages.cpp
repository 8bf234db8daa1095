#include "PreviewImages.h"

#include "Downloads/Downloads.h"
#include "Library/Log.h"
#include "Platform/Async/Worker.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Places/Places.h"
#include "Trelix/FFmpeg.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QUrl>
#include <cmath>
#include <coroutine>
#include <utility>
#include <vector>

namespace orvane {

// How frames of one file are asked of ffmpeg: a seek to the time, one frame,
// scaled down within 320 × 180 keeping the aspect (ffmpeg turns rotated
// video upright by itself), written as PNG. The task refuses "-vf", so the
// filter goes by its long name.
struct PreviewImages::FrameGenerator {
    QString file;

    std::vector<std::string> arguments(double seconds, const QString& output) const {
        return {"-ss",
                QString::number(seconds, 'f', 3).toStdString(),
                "-i",
                file.toStdString(),
                "-frames:v",
                "1",
                "-filter:v",
                QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease")
                    .arg(frameWidth)
                    .arg(frameHeight)
                    .toStdString(),
                "-f",
                "image2pipe",
                "-c:v",
                "png",
                "-y",
                output.toStdString()};
    }
};

// One sheet fetch that later callers wait for. Waiters resume from the event
// loop, never inside the finishing caller.
struct PreviewImages::SheetFetch {
    bool done = false;
    std::optional<QImage> image;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<SheetFetch> fetch;
        bool await_ready() const noexcept { return fetch->done; }
        void await_suspend(std::coroutine_handle<> waiter) { fetch->waiters.push_back(waiter); }
        std::optional<QImage> await_resume() const { return fetch->image; }
    };

    void finish(QObject* context, std::optional<QImage> result) {
        done = true;
        image = std::move(result);
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

// A file of this user's private temporary folder, removed when it goes.
class TemporaryFrameFile {
public:
    TemporaryFrameFile()
        : path_(Places::createUniqueFile(Places::temporary(), QStringLiteral("preview-"),
                                         QStringLiteral(".png"))
                    .path) {}
    ~TemporaryFrameFile() { QFile::remove(path_); }
    TemporaryFrameFile(const TemporaryFrameFile&) = delete;
    TemporaryFrameFile& operator=(const TemporaryFrameFile&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Blocks on the job; runs on a worker.
std::optional<QImage> decodeFrame(const std::shared_ptr<trelix::FFmpeg>& ffmpeg,
                                  const QString& file, const std::vector<std::string>& arguments,
                                  const QString& output) {
    const std::shared_ptr<trelix::Job> job =
        ffmpeg->run("-ffmpeg", arguments, {file.toStdString()}, {output.toStdString()});
    if (!job->outcome().succeeded())
        return std::nullopt;
    QImage image;
    if (!image.load(output, "PNG") || image.isNull())
        return std::nullopt;
    return image;
}

// A sheet comes from the site: only http/https, exactly 200, a small body,
// and an image whose size is checked before its pixels are allocated.
std::optional<QImage> fetchSheet(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !Http::isWebScheme(url))
        return std::nullopt;
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = PreviewImages::sheetBodyLimit;
    request.timeout = std::chrono::seconds(30);
    HttpResponse response;
    try {
        response = Http::fetch(request);
    } catch (const HttpError&) {
        return std::nullopt;
    }
    if (response.status != 200)
        return std::nullopt;
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() ||
        static_cast<qint64>(size.width()) * size.height() > PreviewImages::sheetPixelLimit)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

PreviewImages& PreviewImages::shared() {
    static PreviewImages instance([] {
        static const std::shared_ptr<trelix::FFmpeg> own =
            trelix::FFmpeg::create(Downloads::serviceName);
        return own;
    });
    return instance;
}

PreviewImages::PreviewImages(Transcoder transcoder, QObject* parent)
    : QObject(parent), transcoder_(std::move(transcoder)) {}

PreviewImages::~PreviewImages() = default;

const PreviewImages::FrameGenerator& PreviewImages::generator(const QString& file) {
    auto it = generators_.find(file);
    if (it == generators_.end())
        it =
            generators_.emplace(file, std::make_unique<FrameGenerator>(FrameGenerator{file})).first;
    return *it->second;
}

QCoro::Task<std::optional<QImage>> PreviewImages::frame(QString file, double seconds) {
    const FrameGenerator& frames = generator(file);
    if (!std::isfinite(seconds))
        co_return std::nullopt;
    const double at = std::max(0.0, seconds);
    std::shared_ptr<trelix::FFmpeg> ffmpeg = transcoder_ ? transcoder_() : nullptr;
    if (!ffmpeg)
        co_return std::nullopt;
    auto decoding = runOnWorker([ffmpeg, file, frames = frames, at]() -> std::optional<QImage> {
        try {
            const TemporaryFrameFile output;
            return decodeFrame(ffmpeg, file, frames.arguments(at, output.path()), output.path());
        } catch (const std::exception&) {
            // An unreadable file, a refused request, no temporary folder:
            // no preview, and nothing worth a log line.
            return std::nullopt;
        }
    });
    co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<QImage>> PreviewImages::tile(Storyboard storyboard, double seconds) {
    const std::optional<StoryboardTile> tile = storyboard.tile(seconds);
    if (!tile)
        co_return std::nullopt;
    auto fetching = sheet(tile->sheet);
    const std::optional<QImage> image = co_await std::move(fetching);
    if (!image)
        co_return std::nullopt;
    // QImage::copy pads a rectangle that leaves the image; a crop keeps to it.
    const QRect area = tile->rect.toAlignedRect().intersected(image->rect());
    if (area.isEmpty())
        co_return std::nullopt;
    co_return image->copy(area);
}

QCoro::Task<std::optional<QImage>> PreviewImages::sheet(QString url) {
    if (const QImage* cached = sheets_.object(url))
        co_return *cached;
    if (const auto pending = inFlight_.value(url)) {
        co_return co_await SheetFetch::Awaiter{pending};
    }
    auto pending = std::make_shared<SheetFetch>();
    inFlight_.insert(url, pending);
    auto fetching = runOnWorker([url] { return fetchSheet(url); }, Http::workerPool());
    std::optional<QImage> image = co_await std::move(fetching);
    inFlight_.remove(url);
    if (image)
        sheets_.insert(url, new QImage(*image));
    else
        Log::error(QStringLiteral("storyboard sheet failed: ") + url.left(80));
    pending->finish(this, image);
    co_return image;
}

} // namespace orvane
