// Harvests the video links of one ordinary web page: loads it in an
// off-screen web view, lets its scripts settle, collects the addresses it
// links or embeds, and returns them de-duplicated with the page title.
//
// The web engine runs in the scan helper, a program of the bundle started
// for each scan: the application itself never loads the engine (which would
// cost every start a fifth of a second and tens of megabytes), and a page
// that crashes or hangs the engine ends only the helper.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class EngineProcess;

// Main thread only. One instance serves one scan at a time.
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

    // helper: the scan helper program; the bundle's own by default.
    explicit PageScanner(QString helper = bundledHelper());
    ~PageScanner() override;

    // Loads url (http, https or a local file), waits for the load to end or
    // for `timeout` seconds, then `settle` seconds more, and harvests. Throws
    // NavigationError when the load failed and nothing was harvested, and
    // when the helper could not scan (it could not start, ended without an
    // answer, or answered what no scan gives).
    QCoro::Task<Page> scan(QUrl url, double settle, double timeout);

    // The de-duplication key of a link: "yt:" and the id for any link to a
    // video of the main site; otherwise the link without its fragment and
    // tracking query items, host lower-cased. Pure; any thread.
    static QString canonical(const QString& text);

    // Whether url is one a scan loads: http, https or a local file.
    static bool isScannable(const QUrl& url);

    // <bundle>/libexec/orvane-pagescan
    static QString bundledHelper();

private:
    struct Run;

    const QString helper_;
    std::shared_ptr<Run> run_;
    std::shared_ptr<EngineProcess> process_;
};

size_t qHash(const PageScanner::Link& link, size_t seed = 0);

} // namespace orvane

template <> struct std::hash<orvane::PageScanner::Link> {
    size_t operator()(const orvane::PageScanner::Link& link) const noexcept {
        return orvane::qHash(link);
    }
};
