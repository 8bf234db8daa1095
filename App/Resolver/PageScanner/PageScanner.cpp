#include "Resolver/PageScanner/PageScanner.h"

#include "Models/VideoID.h"
#include "Resolver/PageScanner/HarvestScript.h"
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/ScanView.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QHashFunctions>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvane {

namespace {

std::chrono::milliseconds milliseconds(double seconds) {
    if (!(seconds > 0)) // also NaN
        return std::chrono::milliseconds(0);
    constexpr double longest = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(
        static_cast<qint64>(std::min(std::round(seconds * 1000), longest)));
}

bool isTrackingItem(const QString& name) {
    return name.startsWith(QLatin1String("utm_")) || name == QLatin1String("ref") ||
           name == QLatin1String("fbclid") || name == QLatin1String("gclid");
}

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

bool isScannable(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           (scheme == QLatin1String("file") && url.isLocalFile());
}

} // namespace

PageScanner::PageScanner() = default;

PageScanner::~PageScanner() {
    cleanUp();
}

QCoro::Task<PageScanner::Page> PageScanner::scan(QUrl url, double settle, double timeout) {
    if (web_)
        throw std::logic_error("PageScanner scans one page at a time");
    if (!isScannable(url))
        throw NavigationError::unsupportedScheme(url);
    const QPointer<PageScanner> self(this);
    loadError_.reset();
    unresponsive_ = false;

    web_ = std::make_unique<ScanView>(url);
    QWebEnginePage& page = web_->page();
    connect(&page, &QWebEnginePage::loadingChanged, this, &PageScanner::loadingChanged);
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            &PageScanner::renderProcessTerminated);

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
    std::vector<Link> harvested = HarvestScript::links(answer);
    if (harvested.empty() && noted) {
        cleanUp();
        throw *noted;
    }

    Page result;
    QCoro::Task<QVariant> titling = evaluate(QStringLiteral("document.title"), timeout);
    const QVariant title = co_await titling;
    if (!self)
        throw NavigationError::aborted(url);
    if (title.typeId() == QMetaType::QString && !title.toString().isEmpty())
        result.title = title.toString();

    QSet<QString> seen;
    for (Link& link : harvested)
        if (const QString key = canonical(link.url); !seen.contains(key)) {
            seen.insert(key);
            result.links.push_back(std::move(link));
        }

    cleanUp();
    co_return result;
}

void PageScanner::loadingChanged(const QWebEngineLoadingInfo& info) {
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

void PageScanner::renderProcessTerminated() {
    // Nothing more will come from the page: neither the end of its load nor
    // an answer to a script.
    unresponsive_ = true;
    if (finished_ && !loadError_ && web_)
        loadError_ = std::make_unique<NavigationError>(
            NavigationError::contentProcessEnded(web_->page().url()));
    finish();
    if (evaluation_ && !evaluation_->future().isFinished())
        evaluation_->finish();
}

void PageScanner::finish() {
    if (!finished_)
        return;
    // The waiting scan resumes from the event loop, never inside the
    // signal that ended the load.
    finished_->finish();
    finished_.reset();
}

QCoro::Task<QVariant> PageScanner::evaluate(QString script, double limit) {
    if (!web_ || unresponsive_)
        co_return QVariant();
    const QPointer<PageScanner> self(this);
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    evaluation_ = promise;
    const std::weak_ptr<QPromise<QVariant>> pending = promise;
    QFuture<QVariant> answer = promise->future();
    promise.reset();

    web_->page().runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [pending](const QVariant& value) {
                                   const auto waiting = pending.lock();
                                   if (!waiting || waiting->future().isFinished())
                                       return;
                                   waiting->addResult(value);
                                   waiting->finish();
                               });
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
    co_return answer.resultCount() > 0 ? answer.result() : QVariant();
}

void PageScanner::cleanUp() {
    finished_.reset();
    evaluation_.reset();
    if (!web_)
        return;
    QWebEnginePage& page = web_->page();
    disconnect(&page, nullptr, this, nullptr);
    page.triggerAction(QWebEnginePage::Stop);
    web_.reset();
}

QString PageScanner::canonical(const QString& text) {
    if (const std::optional<QString> id = VideoID::from(text))
        return QStringLiteral("yt:") + *id;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    url.setFragment(QString());
    if (url.hasQuery()) {
        const QString query = url.query(QUrl::FullyEncoded);
        QStringList kept;
        bool removed = false;
        if (!query.isEmpty()) {
            for (const QString& item : query.split(QLatin1Char('&'))) {
                const QString name =
                    QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8());
                if (isTrackingItem(name))
                    removed = true;
                else
                    kept.append(item);
            }
        }
        if (kept.isEmpty())
            url.setQuery(QString());
        else if (removed)
            url.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    return key.isEmpty() ? text : key;
}

size_t qHash(const PageScanner::Link& link, size_t seed) {
    return qHashMulti(seed, link.url, link.text.has_value(), link.text.value_or(QString()),
                      link.image.has_value(), link.image.value_or(QString()));
}

} // namespace orvane
