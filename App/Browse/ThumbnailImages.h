// The one shared store of thumbnail pictures, by address: a cache of decoded
// images bounded by their bytes that every thumbnail (cards, table rows,
// delegates) reads, one fetch per address however many views ask, only over
// http and https. Pictures are decoded on a worker; an address that failed
// is tried again after a minute.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>

namespace orvane {

class Clock;

class ThumbnailImages : public QObject {
    Q_OBJECT
public:
    static constexpr int capacityKiB = 96 * 1024; // decoded pixels kept
    static constexpr std::chrono::seconds retryAfter{60};
    static constexpr int widestImage = 640; // the largest a card draws one

    static ThumbnailImages& shared();

    // The picture when it has loaded; otherwise starts loading it (once, or
    // again a minute after it failed) and gives a null image. Addresses of
    // other schemes never load.
    QImage image(const QUrl& url);
    bool isLoading(const QUrl& url) const { return loading_.contains(url); }
    bool hasFailed(const QUrl& url) const { return failed_.contains(url); }

    // The clock the retry wait is read from (the system's by default); it
    // outlives the store.
    void setClock(Clock& clock) { clock_ = &clock; }

signals:
    // The picture at url has loaded.
    void loaded(const QUrl& url);

private:
    explicit ThumbnailImages(QObject* parent = nullptr);
    void fetch(const QUrl& url);

    QCache<QUrl, QImage> images_{capacityKiB};
    QSet<QUrl> loading_;
    QHash<QUrl, double> failed_; // when each address last failed, in clock seconds
    Clock* clock_;
};

} // namespace orvane
