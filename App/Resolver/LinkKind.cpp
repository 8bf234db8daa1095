/*
 * Sorts a text by testing patterns in a fixed order, where the first hit wins. classify asks first
 * whether the trimmed text is a link to the main site; if not, it can only be another web page or
 * a bare video id. A link to the site is tested for a list parameter, then a video id, then a
 * channel path. Each pattern is a thread_local built on its thread's first use.
 */
#include "Resolver/LinkKind.h"

#include "Models/VideoID.h"
#include "Models/VideoSite.h"

#include <QRegularExpression>

namespace orvane::Resolver {
namespace {

// Any sub-domain of the main domain, or the short-link host, optionally with
// an http(s) scheme, ending the text or followed by a path.
const QRegularExpression& siteLink() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("^(https?://)?([a-z0-9-]+\\.)*(%1|%2)(/|$)")
            .arg(QRegularExpression::escape(VideoSite::mainDomain),
                 QRegularExpression::escape(VideoSite::shortLinkHost)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& webAddress() {
    thread_local const QRegularExpression pattern(QStringLiteral("^https?://[^\\s/$.?#][^\\s]*$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& listParameter() {
    thread_local const QRegularExpression pattern(QStringLiteral("[?&]list=([A-Za-z0-9_-]+)"));
    return pattern;
}

// Channel pages as typed: handles, channel ids, custom and user names.
const QRegularExpression& channelPath() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("%1/(@|channel/|c/|user/)")
            .arg(QRegularExpression::escape(VideoSite::mainDomain)));
    return pattern;
}

} // namespace

QString playlistURL(const QString& listID) {
    return QStringLiteral("https://") + VideoSite::webHost + QStringLiteral("/playlist?list=") +
           listID;
}

bool isSiteLink(const QString& text) {
    return siteLink().match(text).hasMatch();
}

std::optional<LinkKind> classify(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = VideoID::from(t);

    if (!siteLink().match(t).hasMatch()) {
        // The address test comes before the id test, so a link to another site becomes a page even
        // when VideoID finds an id in it.
        if (webAddress().match(t).hasMatch())
            return LinkKind::page(t);
        if (id)
            return LinkKind::video(*id);
        return std::nullopt;
    }

    if (const QRegularExpressionMatch list = listParameter().match(t); list.hasMatch()) {
        const QString listID = list.captured(1);
        // Without an id even a list starting with RD is listed, since there is no video to play
        // instead.
        if (!id)
            return LinkKind::list(playlistURL(listID));
        // The site's automatic mixes are endless and personal: play the video.
        if (listID.startsWith(QLatin1String("RD")))
            return LinkKind::video(*id);
        return LinkKind::videoInList(*id, playlistURL(listID));
    }

    if (id)
        return LinkKind::video(*id);
    // The text is passed on as typed, possibly without a scheme; listedLink in Listings.cpp adds
    // one.
    if (channelPath().match(t).hasMatch())
        return LinkKind::list(t);
    return std::nullopt;
}

} // namespace orvane::Resolver
