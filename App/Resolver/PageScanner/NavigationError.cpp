#include "Resolver/PageScanner/NavigationError.h"

namespace orvane {

NavigationError::NavigationError(Domain domain, int code, QString message, QUrl url)
    : std::runtime_error(message.toStdString()), domain_(domain), code_(code),
      message_(std::move(message)), url_(std::move(url)) {}

NavigationError NavigationError::unsupportedScheme(const QUrl& url) {
    // The web engine's own code for a scheme it will not load.
    constexpr int unknownUrlScheme = -302;
    return NavigationError(Domain::internal, unknownUrlScheme,
                           QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"), url);
}

NavigationError NavigationError::contentProcessEnded(const QUrl& url) {
    return NavigationError(Domain::internal, 0,
                           QStringLiteral("The web page's content process ended unexpectedly."),
                           url);
}

NavigationError NavigationError::aborted(const QUrl& url) {
    constexpr int abortedCode = -3;
    return NavigationError(Domain::internal, abortedCode, QStringLiteral("net::ERR_ABORTED"), url);
}

} // namespace orvane
