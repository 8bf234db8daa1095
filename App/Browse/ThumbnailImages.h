// The one shared store of thumbnail pictures, by address: a bounded cache of
// decoded images that every thumbnail (cards, table rows, delegates) reads,
// one fetch per address however many views ask, only over http and https.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

namespace orvane {

class ThumbnailImages : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 600; // images kept

    static ThumbnailImages& shared();

    // The picture when it has loaded; otherwise starts loading it (once) and
    // gives a null image. Addresses of other schemes never load.
    QImage image(const QUrl& url);
    bool isLoading(const QUrl& url) const { return loading_.contains(url); }
    bool hasFailed(const QUrl& url) const { return failed_.contains(url); }

signals:
    // The picture at url has loaded.
    void loaded(const QUrl& url);

private:
    explicit ThumbnailImages(QObject* parent = nullptr);
    void fetch(const QUrl& url);

    QCache<QUrl, QImage> images_{capacity};
    QSet<QUrl> loading_;
    QSet<QUrl> failed_;
};

} // namespace orvane
