// Harvests the video links of one ordinary web page: loads it in an
// off-screen web view, lets its scripts settle, collects the addresses it
// links or embeds, and returns them de-duplicated with the page title.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class QWebEngineLoadingInfo;

namespace orvane {

class NavigationError;
class ScanView;

// Main thread only. One instance serves one scan.
class PageScanner : public QObject {
    Q_OBJECT
public:
    struct Link {
        QString url;                  // always begins with "http"
        std::optional<QString> text;  // at most 200 characters; none when the page gives none
        std::optional<QString> image; // begins with "http" when present

        bool operator==(const Link&) const = default;
    };

    struct Page {
        std::optional<QString> title;
        std::vector<Link> links; // in harvest order, one per de-duplication key
    };

    PageScanner();
    ~PageScanner() override;

    // Loads url (http, https or a local file), waits for the load to end or
    // for `timeout` seconds, then `settle` seconds more, and harvests. Throws
    // NavigationError when the load failed and nothing was harvested.
    QCoro::Task<Page> scan(QUrl url, double settle, double timeout);

    // The de-duplication key of a link: "yt:" and the id for any link to a
    // video of the main site; otherwise the link without its fragment and
    // tracking query items, host lower-cased. Pure; any thread.
    static QString canonical(const QString& text);

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void renderProcessTerminated();
    // Resumes the scan waiting for its load, once; later calls do nothing.
    void finish();
    // The value of script in the page; invalid when it fails, or when the
    // page gives no answer within `limit` seconds (a page stuck in a loop).
    QCoro::Task<QVariant> evaluate(QString script, double limit);
    void cleanUp();

    std::unique_ptr<ScanView> web_;
    std::optional<QPromise<void>> finished_;
    std::shared_ptr<QPromise<QVariant>> evaluation_;
    std::unique_ptr<NavigationError> loadError_;
    bool unresponsive_ = false;
};

size_t qHash(const PageScanner::Link& link, size_t seed = 0);

} // namespace orvane

template <> struct std::hash<orvane::PageScanner::Link> {
    size_t operator()(const orvane::PageScanner::Link& link) const noexcept {
        return orvane::qHash(link);
    }
};
