#include "Models/VideoID.h"

#include "Models/VideoKey.h"
#include "Models/VideoSite.h"

#include <QRegularExpression>

namespace orvane::VideoID {

namespace {

// The site named by its main, no-cookie or short-link domain followed by "/",
// standing at the start of the text or right after "/" or ".".
const QRegularExpression& namesTheSite() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("(?:^|[/.])(?:%1|%2|%3)/")
            .arg(QRegularExpression::escape(VideoSite::mainDomain),
                 QRegularExpression::escape(VideoSite::noCookieDomain),
                 QRegularExpression::escape(VideoSite::shortLinkHost)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The places in a link that are followed by the id (case-sensitive).
const QRegularExpression& idPlace() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("(?:v=|%1/|shorts/|live/|embed/)([A-Za-z0-9_-]{11})")
            .arg(QRegularExpression::escape(VideoSite::shortLinkHost)));
    return pattern;
}

} // namespace

std::optional<QString> from(const QString& text) {
    if (VideoKey::isYouTube(text))
        return text;
    if (!namesTheSite().match(text).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch match = idPlace().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace orvane::VideoID
