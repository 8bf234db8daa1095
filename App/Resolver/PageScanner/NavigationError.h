// The error of a web page that could not be loaded for scanning: the web
// engine's own code, its error domain and its message, and a sentence for
// the user (what()).
#pragma once

#include <QString>
#include <QUrl>
#include <stdexcept>

namespace orvane {

class NavigationError : public std::runtime_error {
public:
    // Where the code comes from, as the web engine groups its errors.
    enum class Domain { internal, connection, certificate, http, ftp, dns, httpStatus };

    NavigationError(Domain domain, int code, QString message, QUrl url);

    // Refused before any load: the link is neither http, https nor a local file.
    static NavigationError unsupportedScheme(const QUrl& url);
    // The page's content process ended before the page could be read.
    static NavigationError contentProcessEnded(const QUrl& url);
    // The scanner went away while its scan was still waiting.
    static NavigationError aborted(const QUrl& url);

    Domain domain() const { return domain_; }
    int code() const { return code_; }
    // The web engine's own text ("net::ERR_NAME_NOT_RESOLVED").
    const QString& message() const { return message_; }
    // What the user is told, as a sentence.
    QString description() const;
    const QUrl& url() const { return url_; }

private:
    Domain domain_;
    int code_;
    QString message_;
    QUrl url_;
};

} // namespace orvane
