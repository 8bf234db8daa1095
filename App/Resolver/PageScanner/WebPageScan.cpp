/*
 * Runs one page scan as a coroutine that moves between signals, timers and script answers. scan()
 * opens a ScanView, waits on finished_ until the load ends, the time-out passes or the render
 * process dies, then lets the page settle and calls evaluate() twice, for the links and for the
 * title. The view in web_ marks the scan as running, loadError_ keeps what went wrong with the
 * load, and unresponsive_ stops further scripts. The scanner may be destroyed during a wait, so
 * each co_await is followed by a check of a QPointer before members are used again.
 */
#include "Resolver/PageScanner/WebPageScan.h"

#include "Resolver/PageScanner/HarvestScript.h"
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/ScanView.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvane {

namespace {

// Rounds to whole milliseconds and keeps the result within what an int holds: 1.5 gives 1500,
// 0.0004 gives 0, and an infinite time gives 2147483647. The cap must come before the cast, since
// casting a double too large for the integer is undefined.
std::chrono::milliseconds milliseconds(double seconds) {
    if (!(seconds > 0)) // also NaN
        return std::chrono::milliseconds(0);
    constexpr double longest = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(
        static_cast<qint64>(std::min(std::round(seconds * 1000), longest)));
}

// There is no default label, so a compiler that checks switches can point out a new engine domain.
// A value outside the list still ends as internal.
NavigationError::Domain domainOf(QWebEngineLoadingInfo::ErrorDomain domain) {
    using D = NavigationError::Domain;
    switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return D::connection;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return D::certificate;
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return D::http;
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return D::ftp;
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return D::dns;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return D::httpStatus;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
        break;
    }
    return D::internal;
}

} // namespace

// Defined here, where ScanView and NavigationError are complete types; the header only declares
// them, and the unique_ptr members need the full types to delete them.
WebPageScan::WebPageScan() = default;

WebPageScan::~WebPageScan() {
    // Dropping the unfinished promises ends a wait still in progress; the coroutine then finds its
    // QPointer null and throws aborted, or returns an invalid value from evaluate().
    cleanUp();
}

QCoro::Task<PageScanner::Page> WebPageScan::scan(QUrl url, double settle, double timeout) {
    if (web_)
        throw std::logic_error("WebPageScan scans one page at a time");
    if (!PageScanner::isScannable(url))
        throw NavigationError::unsupportedScheme(url);
    const QPointer<WebPageScan> self(this);
    loadError_.reset();
    unresponsive_ = false;

    web_ = std::make_unique<ScanView>(url);
    QWebEnginePage& page = web_->page();
    connect(&page, &QWebEnginePage::loadingChanged, this, &WebPageScan::loadingChanged);
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            &WebPageScan::renderProcessTerminated);

    // The promise must exist before load() is called, as finish() ignores a signal that comes
    // while there is none. The future is taken here too, because finish() empties finished_.
    finished_.emplace();
    finished_->start();
    QFuture<void> loadEnded = finished_->future();
    page.load(url);
    // Ends the wait when the load takes too long; the scanner is the
    // timer's context, so a scanner that is gone is never touched.
    QTimer::singleShot(milliseconds(timeout), Qt::PreciseTimer, this, [this] { finish(); });
    co_await loadEnded;
    if (!self)
        throw NavigationError::aborted(url);

    // Errors reported from now on (a stopped slow load) do not count.
    const std::unique_ptr<NavigationError> noted =
        loadError_ ? std::make_unique<NavigationError>(*loadError_) : nullptr;

    const std::chrono::milliseconds settleTime = milliseconds(settle);
    QCoro::Task<> settling = QCoro::sleepFor(settleTime);
    co_await settling;
    if (!self)
        throw NavigationError::aborted(url);

    QCoro::Task<QVariant> harvesting = evaluate(HarvestScript::source(), timeout);
    const QVariant answer = co_await harvesting;
    if (!self)
        throw NavigationError::aborted(url);
    std::vector<PageScanner::Link> harvested = HarvestScript::links(answer);
    // A failed load counts only when it left no links: a page that broke off after three of them
    // is still returned. A time-out by itself records no error, so a slow page without links gives
    // an empty result.
    if (harvested.empty() && noted) {
        // Releases web_ before throwing, or the next scan would be refused as a second one. The
        // error thrown is the local copy.
        cleanUp();
        throw *noted;
    }

    PageScanner::Page result;
    // Only the head of a title of any length leaves the page.
    QCoro::Task<QVariant> titling = evaluate(
        QStringLiteral("String(document.title).slice(0, %1)").arg(HarvestScript::longestRawText),
        timeout);
    const QVariant title = co_await titling;
    if (!self)
        throw NavigationError::aborted(url);
    // When evaluate() gave up the value is invalid and not a string, so the title stays unset, as
    // it does for an empty one.
    if (title.typeId() == QMetaType::QString && !title.toString().isEmpty())
        result.title = title.toString();

    // Links with the same canonical address are one link: the first is kept, in page order. The
    // key is taken before the link is moved from.
    QSet<QString> seen;
    for (PageScanner::Link& link : harvested)
        if (const QString key = PageScanner::canonical(link.url); !seen.contains(key)) {
            seen.insert(key);
            result.links.push_back(std::move(link));
        }

    cleanUp();
    co_return result;
}

void WebPageScan::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        finish();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        loadError_ = std::make_unique<NavigationError>(
            domainOf(info.errorDomain()), info.errorCode(), info.errorString(), info.url());
        finish();
        return;
    }
}

void WebPageScan::renderProcessTerminated() {
    // Nothing more will come from the page: neither the end of its load nor
    // an answer to a script.
    unresponsive_ = true;
    // finished_ is set only while the load is awaited, so a process that dies later adds no load
    // error. An error already noted is kept, being the earlier cause.
    if (finished_ && !loadError_ && web_)
        loadError_ = std::make_unique<NavigationError>(
            NavigationError::contentProcessEnded(web_->page().url()));
    finish();
    if (evaluation_ && !evaluation_->future().isFinished())
        evaluation_->finish();
}

void WebPageScan::finish() {
    if (!finished_)
        return;
    // The waiting scan resumes from the event loop, never inside the
    // signal that ended the load.
    finished_->finish();
    // Emptied only after finish(), since destroying an unfinished promise would cancel its future
    // instead.
    finished_.reset();
}

// Turns the callback of runJavaScript into something to await. The answer, the time limit and the
// death of the render process each finish the same promise, and the first one wins.
QCoro::Task<QVariant> WebPageScan::evaluate(QString script, double limit) {
    if (!web_ || unresponsive_)
        co_return QVariant();
    const QPointer<WebPageScan> self(this);
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    evaluation_ = promise;
    const std::weak_ptr<QPromise<QVariant>> pending = promise;
    QFuture<QVariant> answer = promise->future();
    // Leaves evaluation_ as the only lasting owner. If the coroutine kept its own reference,
    // cleanUp() could not end the wait by dropping the promise.
    promise.reset();

    web_->page().runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [pending](const QVariant& value) {
                                   const auto waiting = pending.lock();
                                   if (!waiting || waiting->future().isFinished())
                                       return;
                                   waiting->addResult(value);
                                   waiting->finish();
                               });
    // The timer is not stopped when the answer comes first. It holds only this call's promise, so
    // the harvest's timer finds that one gone or finished and cannot cut short the wait for the
    // title.
    QTimer::singleShot(milliseconds(limit), this, [this, pending] {
        const auto waiting = pending.lock();
        if (!waiting || waiting->future().isFinished())
            return;
        // A page that cannot answer in this time is stuck; asking it
        // anything more would only wait as long again.
        unresponsive_ = true;
        waiting->finish();
    });

    // The void view of the future neither rethrows nor minds a promise that
    // ended without a result.
    QFuture<void> ended(answer);
    co_await ended;
    if (!self)
        co_return QVariant();
    evaluation_.reset();
    // result() may be called only when there is a result; a promise ended by the limit or by a
    // dead process has none.
    co_return answer.resultCount() > 0 ? answer.result() : QVariant();
}

void WebPageScan::cleanUp() {
    finished_.reset();
    evaluation_.reset();
    if (!web_)
        return;
    QWebEnginePage& page = web_->page();
    // Disconnecting comes before Stop, so that a load stopped here does not reach loadingChanged()
    // as a failure. The view goes last, since page belongs to it.
    disconnect(&page, nullptr, this, nullptr);
    page.triggerAction(QWebEnginePage::Stop);
    web_.reset();
}

} // namespace orvane
