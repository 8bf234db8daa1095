/*
 * Builds the errors: the text is stored in std::runtime_error as UTF-8, which message() decodes
 * again; badServerResponse also fills in status(), while noPlayableStream leaves it empty.
 */
#include "Streams/StreamError.h"

namespace orvane {

StreamError::StreamError(Kind kind, const QString& message, std::optional<int> status)
    : std::runtime_error(message.toStdString()), kind_(kind), status_(status) {}

StreamError StreamError::badServerResponse(int status) {
    return {Kind::badServerResponse,
            QStringLiteral("The server answered with status %1").arg(status), status};
}

StreamError StreamError::noPlayableStream() {
    return {Kind::noPlayableStream, QStringLiteral("No playable stream found for this video.")};
}

} // namespace orvane
