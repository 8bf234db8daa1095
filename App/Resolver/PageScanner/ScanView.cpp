#include "Resolver/PageScanner/ScanView.h"

#include <QAuthenticator>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

namespace orvane {

namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// In-page documents: an empty frame, inline data and the page's own blobs
// reach nothing outside the page.
bool isInPageScheme(const QString& scheme) {
    return scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob");
}

} // namespace

ScanRequestFilter::ScanRequestFilter(QUrl page) : page_(std::move(page)) {}

bool ScanRequestFilter::allows(const QUrl& request, const QUrl& page) {
    const QString scheme = request.scheme();
    if (isWebScheme(scheme))
        return true;
    if (scheme != QLatin1String("file") || !page.isLocalFile())
        return false;
    return request.host() == page.host() &&
           QDir::cleanPath(request.toLocalFile()) == QDir::cleanPath(page.toLocalFile());
}

void ScanRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl(), page_))
        info.block(true);
}

ScanPage::ScanPage(QWebEngineProfile* profile, QUrl page)
    : QWebEnginePage(profile), page_(std::move(page)) {}

bool ScanPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (ScanRequestFilter::allows(url, page_))
        return true;
    return !isMainFrame && isInPageScheme(url.scheme());
}

// Nobody sees the page: its dialogs are answered as if dismissed at once.
void ScanPage::javaScriptAlert(const QUrl&, const QString&) {}

bool ScanPage::javaScriptConfirm(const QUrl&, const QString&) {
    return false;
}

bool ScanPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

// The page's console is the page's business, not the application's log.
void ScanPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                        const QString&) {}

QStringList ScanPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

ScanView::ScanView(const QUrl& page)
    : filter_(std::make_unique<ScanRequestFilter>(page)),
      // A profile without a storage name is off the record: cookies, cache
      // and storage live in memory and die with it.
      profile_(std::make_unique<QWebEngineProfile>()) {
    profile_->setUrlRequestInterceptor(filter_.get());
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);

    page_ = std::make_unique<ScanPage>(profile_.get(), page);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A failed load leaves an empty page rather than the engine's own error
    // page, whose text and links are not the page's.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    page_->setAudioMuted(true);
    // Sign-in requests of the page's servers are refused (a null authenticator).
    QObject::connect(
        page_.get(), &QWebEnginePage::authenticationRequired, page_.get(),
        [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    QObject::connect(page_.get(), &QWebEnginePage::proxyAuthenticationRequired, page_.get(),
                     [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                         *authenticator = QAuthenticator();
                     });

    view_ = std::make_unique<QWebEngineView>();
    view_->setPage(page_.get());
    view_->resize(width, height);
    // Shown to the page (it lays out, runs its timers and lazy loaders as in
    // a visible window) but never mapped on any screen.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->show();
}

ScanView::~ScanView() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Stop);
    view_.reset();
    page_.reset();
    profile_.reset();
}

} // namespace orvane
