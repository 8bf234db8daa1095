#include "Resolver/PageScanner/NavigationError.h"

#include <algorithm>

namespace orvane {

namespace {

// The web engine's network error codes that a user can act on.
// What the web engine says about a failure reads as a short code
// ("net::ERR_…", "Not Found"); anything else (its error page's template, a
// server's text) is no part of a sentence.
bool isShortWording(const QString& message) {
    constexpr qsizetype longest = 120;
    if (message.size() > longest)
        return false;
    return std::none_of(message.cbegin(), message.cend(), [](QChar c) {
        return c == QLatin1Char('<') || c == QLatin1Char('>') ||
               c.category() == QChar::Other_Control;
    });
}

QString sentenceFor(NavigationError::Domain domain, int code, const QString& message) {
    if (domain == NavigationError::Domain::certificate)
        return QStringLiteral("The certificate for this server is invalid.");
    if (domain == NavigationError::Domain::httpStatus && code >= 100 && code <= 999)
        return QStringLiteral("The page could not be loaded (the server answered with status %1).")
            .arg(code);
    switch (code) {
    case -3: // aborted
        return QStringLiteral("The page's loading was cancelled.");
    case -7:   // timed out
    case -118: // connection timed out
        return QStringLiteral("The request timed out.");
    case -100: // connection closed
    case -101: // connection reset
    case -103: // connection aborted
        return QStringLiteral("The network connection was lost.");
    case -102: // connection refused
    case -104: // connection failed
    case -109: // address unreachable
        return QStringLiteral("Could not connect to the server.");
    case -105: // name not resolved
        return QStringLiteral("A server with the specified hostname could not be found.");
    case -106: // internet disconnected
        return QStringLiteral("The Internet connection appears to be offline.");
    case -301: // disallowed URL scheme
    case -302: // unknown URL scheme
        return QStringLiteral("This kind of link can't be opened as a web page.");
    default:
        break;
    }
    if (message.isEmpty() || !isShortWording(message))
        return QStringLiteral("The page could not be loaded.");
    return QStringLiteral("The page could not be loaded (%1).").arg(message);
}

} // namespace

NavigationError::NavigationError(Domain domain, int code, QString message, QUrl url)
    : std::runtime_error(sentenceFor(domain, code, message).toStdString()), domain_(domain),
      code_(code), message_(std::move(message)), url_(std::move(url)) {}

QString NavigationError::description() const {
    return QString::fromUtf8(what());
}

NavigationError NavigationError::unsupportedScheme(const QUrl& url) {
    // The web engine's own code for a scheme it will not load.
    constexpr int unknownUrlScheme = -302;
    return NavigationError(Domain::internal, unknownUrlScheme,
                           QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"), url);
}

NavigationError NavigationError::contentProcessEnded(const QUrl& url) {
    return NavigationError(Domain::internal, 0, QStringLiteral("render process terminated"), url);
}

NavigationError NavigationError::aborted(const QUrl& url) {
    constexpr int abortedCode = -3;
    return NavigationError(Domain::internal, abortedCode, QStringLiteral("net::ERR_ABORTED"), url);
}

} // namespace orvane
