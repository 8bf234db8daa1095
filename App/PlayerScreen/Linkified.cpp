/*
 * Finds web and mail addresses in plain text and turns the text into escaped HTML with anchors. A
 * web match passes through two cuts, first at the end of its host and then at trailing
 * punctuation, before QUrl judges it; mail addresses are searched afterwards and give way to web
 * links they touch. The sorted result lets linkified walk the text once, escaping the gaps and the
 * links between them. Opening a link is a separate step with its own check of the scheme.
 */
#include "PlayerScreen/Linkified.h"

#include "Shell/BreakableLabel.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <algorithm>

namespace orvane {
namespace {

// Characters a sentence puts after an address that are not part of it.
bool isTrailingPunctuation(QChar c) {
    return QStringLiteral(".,;:!?'\"").contains(c);
}

// Cuts trailing punctuation and closing brackets that the address did not
// open ("(see https://a.example/x)." keeps neither the ")" nor the ".").
qsizetype trimmedLength(QStringView match) {
    qsizetype length = match.size();
    while (length > 0) {
        const QChar last = match[length - 1];
        if (isTrailingPunctuation(last)) {
            --length;
            continue;
        }
        const auto unbalanced = [&](QChar open, QChar close) {
            // Counted over what is still kept, so each bracket dropped changes the balance for the
            // next one: "x(y))" loses one ")" and then stops.
            const QStringView kept = match.first(length);
            return last == close && kept.count(open) < kept.count(close);
        };
        if (unbalanced(u'(', u')') || unbalanced(u'[', u']')) {
            --length;
            continue;
        }
        break;
    }
    return length;
}

// What a host name (letters of any script, digits, hyphens and dots), a
// port or a bracketed IPv6 address can hold, with the user part before "@".
bool canBeInAuthority(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || QStringLiteral("-.:[]@_~%").contains(c);
}

// The address cut where its host ends unless a path, query or fragment
// follows: "https://example.com🎉" is example.com, not a host that takes in
// the emoji.
qsizetype hostBoundedLength(QStringView address) {
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    qsizetype at = scheme < 0 ? 0 : scheme + 3;
    while (at < address.size() && canBeInAuthority(address[at]))
        ++at;
    // A "/", "?" or "#" behind the host means the rest belongs to the address, so the whole match
    // is kept whatever characters it holds.
    if (at < address.size() && !QStringLiteral("/?#").contains(address[at]))
        return at;
    return address.size();
}

bool overlaps(const std::vector<TextLink>& links, qsizetype start, qsizetype length) {
    // Both ranges are half-open, so two that merely touch do not overlap: 0 to 5 and 5 to 9 are
    // separate.
    return std::any_of(links.begin(), links.end(), [&](const TextLink& link) {
        return start < link.start + link.length && link.start < start + length;
    });
}

} // namespace

std::vector<TextLink> detectLinks(const QString& text) {
    static const QRegularExpression web(
        QStringLiteral(R"((?<![\w@.])(?:https?://|www\.[A-Za-z0-9-]+\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(QStringLiteral(
        R"((?<![\w.%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})"));

    std::vector<TextLink> links;
    for (auto it = web.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The host cut comes first, as it can expose new trailing punctuation: a ":" counts as
        // part of the authority there and is taken off by trimmedLength.
        const qsizetype length =
            trimmedLength(match.capturedView().first(hostBoundedLength(match.capturedView())));
        const QString address = text.mid(match.capturedStart(), length);
        const bool bareHost = address.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
        const QUrl url(bareHost ? QStringLiteral("http://") + address : address, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        links.push_back({match.capturedStart(), length, url});
    }
    for (auto it = mail.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (overlaps(links, match.capturedStart(), match.capturedLength()))
            continue;
        const QUrl url(QStringLiteral("mailto:") + match.captured(), QUrl::StrictMode);
        if (url.isValid())
            links.push_back({match.capturedStart(), match.capturedLength(), url});
    }
    // Mail links were appended after the web links, whatever their place in the text. linkified
    // depends on ascending starts, or its gap lengths would turn negative.
    std::sort(links.begin(), links.end(),
              [](const TextLink& a, const TextLink& b) { return a.start < b.start; });
    return links;
}

QString linkified(const QString& text) {
    const auto escaped = [](QStringView part) {
        // Break points go in before escaping, so they cannot split an entity such as "&amp;". They
        // touch the shown text alone; the href is built from the URL itself.
        return breakableText(part.toString()).toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
    };
    QString html;
    qsizetype at = 0;
    for (const TextLink& link : detectLinks(text)) {
        html += escaped(QStringView(text).sliced(at, link.start - at));
        html += QStringLiteral("<a href=\"") +
                QString::fromUtf8(link.url.toEncoded()).toHtmlEscaped() + QStringLiteral("\">") +
                escaped(QStringView(text).sliced(link.start, link.length)) + QStringLiteral("</a>");
        at = link.start + link.length;
    }
    html += escaped(QStringView(text).sliced(at));
    return html;
}

bool isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

bool openLink(const QUrl& url) {
    if (!isOpenableLink(url))
        return false;
    // The desktop's answer is not passed on: true means that the link got through the scheme
    // check.
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace orvane
