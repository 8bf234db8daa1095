// The off-screen browser of one page scan: a private off-the-record profile
// (nothing shared, nothing written to disk), a request filter, and a page in
// a sized view that is laid out and rendered but never shown on screen.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace orvane {

// Lets the page load over http and https, and a local page read its own
// file only: every other file, and every other scheme, is blocked.
class ScanRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    explicit ScanRequestFilter(QUrl page);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The rule itself, for one requested address.
    static bool allows(const QUrl& request, const QUrl& page);

private:
    const QUrl page_;
};

// A page that keeps to itself: no dialogs, prompts, log output or other
// windows, and no navigation out of http, https and the page's own file.
class ScanPage final : public QWebEnginePage {
public:
    ScanPage(QWebEngineProfile* profile, QUrl page);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    const QUrl page_;
};

class ScanView {
public:
    static constexpr int width = 1280;
    static constexpr int height = 1000;

    // Only http, https and file URLs may be given.
    explicit ScanView(const QUrl& page);
    ~ScanView();
    ScanView(const ScanView&) = delete;
    ScanView& operator=(const ScanView&) = delete;

    QWebEnginePage& page() { return *page_; }
    QWebEngineView& view() { return *view_; }

private:
    // Declared in the order they depend on each other: destroyed view first,
    // profile and filter last.
    std::unique_ptr<ScanRequestFilter> filter_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<ScanPage> page_;
    std::unique_ptr<QWebEngineView> view_;
};

} // namespace orvane
