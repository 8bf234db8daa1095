/*
 * Resolves a picture request from the cache at once and otherwise starts a detached coroutine that
 * downloads, decodes on a worker and stores the result. loading_ and failed_ are what keep
 * repeated paint calls from starting repeated fetches. A caller given a null image asks again when
 * loaded fires.
 */
#include "Browse/ThumbnailImages.h"

#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Platform/Http/HttpClient.h"

#include <QCoroTask>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace orvane {
namespace {

double secondsOf(const Clock& clock) {
    return clock.now().secondsSinceReferenceDate();
}

// Decoded and cut down to the largest size a card draws; the work of the
// worker, never of the window's thread.
QImage decoded(const QByteArray& body) {
    // Data that is no readable picture gives a null image of width 0, which skips the scaling and
    // ends in fetch() as a failure.
    QImage image = QImage::fromData(body);
    if (image.width() > ThumbnailImages::widestImage)
        image = image.scaledToWidth(ThumbnailImages::widestImage, Qt::SmoothTransformation);
    return image;
}

// What an image costs in the cache: its pixels, in KiB (at least 1).
int costOf(const QImage& image) {
    // At four bytes a pixel, 640 by 360 costs 900, so about 109 such pictures fit. A cost of 0
    // would escape the cache's limit.
    return static_cast<int>(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

ThumbnailImages& ThumbnailImages::shared() {
    static ThumbnailImages* images = new ThumbnailImages;
    return *images;
}

ThumbnailImages::ThumbnailImages(QObject* parent) : QObject(parent), clock_(&Clock::system()) {}

QImage ThumbnailImages::image(const QUrl& url) {
    if (const QImage* cached = images_.object(url))
        return *cached;
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    if (loading_.contains(url))
        return {};
    if (const auto failure = failed_.constFind(url); failure != failed_.cend()) {
        // An address that failed at second 100 still gives null at 159 and is fetched again at
        // 160.
        if (secondsOf(*clock_) - *failure < static_cast<double>(retryAfter.count()))
            return {};
        failed_.erase(failure);
    }
    fetch(url);
    return {};
}

void ThumbnailImages::fetch(const QUrl& url) {
    loading_.insert(url);
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = 16LL * 1024 * 1024;
    // The lambda captures nothing: a coroutine keeps its parameters across co_await, while
    // captures would die with the lambda object.
    auto run = [](QPointer<ThumbnailImages> self, HttpRequest request) -> QCoro::Task<> {
        const QUrl url = request.url;
        QImage image;
        try {
            const HttpResponse response = co_await Http::fetchAsync(std::move(request));
            if (response.status == 200) {
                auto decoding = runOnWorker([body = response.body] { return decoded(body); });
                image = co_await std::move(decoding);
            }
        } catch (const std::exception&) {
            // An unreachable address keeps the placeholder, like a bad answer.
        }
        if (!self)
            co_return;
        // Left before either outcome is recorded, so a listener of loaded finds the address
        // settled.
        self->loading_.remove(url);
        if (image.isNull()) {
            self->failed_.insert(url, secondsOf(*self->clock_));
            co_return;
        }
        const int cost = costOf(image);
        self->images_.insert(url, new QImage(std::move(image)), cost);
        emit self->loaded(url);
    };
    run(QPointer<ThumbnailImages>(this), std::move(request));
}

} // namespace orvane
