#include "Browse/ThumbnailImages.h"

#include "Platform/Http/HttpClient.h"

#include <QCoroTask>
#include <QPointer>
#include <exception>

namespace orvane {

ThumbnailImages& ThumbnailImages::shared() {
    static ThumbnailImages* images = new ThumbnailImages;
    return *images;
}

ThumbnailImages::ThumbnailImages(QObject* parent) : QObject(parent) {}

QImage ThumbnailImages::image(const QUrl& url) {
    if (const QImage* cached = images_.object(url))
        return *cached;
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    if (!loading_.contains(url) && !failed_.contains(url))
        fetch(url);
    return {};
}

void ThumbnailImages::fetch(const QUrl& url) {
    loading_.insert(url);
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = 16LL * 1024 * 1024;
    auto run = [](QPointer<ThumbnailImages> self, HttpRequest request) -> QCoro::Task<> {
        const QUrl url = request.url;
        QImage image;
        try {
            const HttpResponse response = co_await Http::fetchAsync(std::move(request));
            if (response.status == 200)
                image = QImage::fromData(response.body);
        } catch (const std::exception&) {
            // An unreachable address keeps the placeholder, like a bad answer.
        }
        if (!self)
            co_return;
        self->loading_.remove(url);
        if (image.isNull()) {
            self->failed_.insert(url);
            co_return;
        }
        // Kept at the largest size a card draws it, so the cache stays small.
        if (image.width() > 640)
            image = image.scaledToWidth(640, Qt::SmoothTransformation);
        const qsizetype cost = 1;
        self->images_.insert(url, new QImage(std::move(image)), cost);
        emit self->loaded(url);
    };
    run(QPointer<ThumbnailImages>(this), std::move(request));
}

} // namespace orvane
