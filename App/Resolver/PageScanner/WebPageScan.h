// One page scan in the web engine: loads the page in an off-screen view,
// waits for the load to end or for the time-out, lets the page settle, runs
// the harvest script and reads the title. It runs inside the scan helper
// program; the application asks for scans through PageScanner.
#pragma once

#include "Resolver/PageScanner/PageScanner.h"

#include <QCoroTask>
#include <QObject>
#include <QPromise>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;

namespace orvane {

class NavigationError;
class ScanView;

// Main thread only. One instance serves one scan at a time.
class WebPageScan : public QObject {
    Q_OBJECT
public:
    WebPageScan();
    ~WebPageScan() override;

    // Loads url (http, https or a local file), waits for the load to end or
    // for `timeout` seconds, then `settle` seconds more, and harvests. Throws
    // NavigationError when the load failed and nothing was harvested.
    QCoro::Task<PageScanner::Page> scan(QUrl url, double settle, double timeout);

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

} // namespace orvane
