#include "Resolver/ResolverError.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "Models/VideoSite.h"
#include "Resolver/UserLocale.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <initializer_list>

namespace orvane {
namespace {

// The user's locale: the short time, preceded by the abbreviated date unless
// the moment falls on today.
QString startText(const Date& start) {
    const bool today = start.toQDateTime().toLocalTime().date() == QDate::currentDate();
    return UserLocale::dateTimeText(start, !today);
}

struct FriendlyMessage {
    std::initializer_list<const char16_t*> phrases; // lower case
    const char16_t* message; // none: the site cannot be reached (it names the site)
};

// Scanned in order; within a row phrase by phrase. The first phrase found
// anywhere in the lower-cased description decides.
constexpr FriendlyMessage friendlyMessages[] = {
    {{u"only works when logged-in", u"--cookies", u"login required", u"requires authentication",
      u"account credentials", u"this video is only available for registered users"},
     u"This site needs a sign-in, which Orvane doesn't do."},
    {{u"unsupported url"}, u"No videos found at that link."},
    {{u"private video"}, u"This video is private."},
    {{u"sign in to confirm your age", u"age-restricted", u"inappropriate for some users"},
     u"This video is age-restricted. YouTube only shows it to signed-in adults, and Orvane "
     u"doesn't sign in."},
    {{u"members-only", u"join this channel"}, u"This video is for channel members only."},
    {{u"not available in your country", u"not made this video available in your country",
      u"blocked it in your country"},
     u"This video isn't available in your country."},
    {{u"removed", u"terminated", u"no longer available", u"video unavailable", u"does not exist"},
     u"This video isn't available. It may have been removed or made private."},
    {{u"drm", u"protected by"}, u"This video is copy-protected (DRM), so Orvane can't play it."},
    {{u"confirm you're not a bot", u"confirm you\u2019re not a bot"},
     u"YouTube is asking to confirm you're not a bot. Try again in a few minutes."},
    // The resolver's own words for a failed name look-up come first; the
    // two after them are what the C library here says for the same.
    {{u"timed out", u"network is unreachable", u"nodename nor servname", u"failed to resolve",
      u"name or service not known", u"temporary failure in name resolution",
      u"connection refused", u"not connected to the internet", u"offline"},
     nullptr},
    {{u"requested format is not available", u"no playable stream"},
     u"YouTube didn't offer a stream Orvane can play for this video."},
};

// The site a link belongs to as the network message names it: the video
// site by its name, any other by its host. A failure that names no link
// (a search, a stored video) is the video site's.
QString siteToReach(const QString& link) {
    const QString host = QUrl(link).host().toLower();
    if (host.isEmpty())
        return QStringLiteral("YouTube");
    const auto within = [&host](QLatin1StringView domain) {
        return host == domain || host.endsWith(QLatin1Char('.') + domain);
    };
    if (within(VideoSite::mainDomain) || within(VideoSite::noCookieDomain) ||
        host == VideoSite::shortLinkHost)
        return QStringLiteral("YouTube");
    return host;
}

QString unreachable(const std::exception& error) {
    const auto* resolver = dynamic_cast<const ResolverError*>(&error);
    return QStringLiteral("Can't reach ") + siteToReach(resolver ? resolver->link() : QString()) +
           QStringLiteral(". Check your internet connection.");
}

QString description(const std::exception& error) {
    if (const auto* resolver = dynamic_cast<const ResolverError*>(&error))
        return resolver->errorDescription();
    if (const auto* http = dynamic_cast<const HttpError*>(&error))
        return http->message();
    return QString::fromUtf8(error.what());
}

// A transfer that timed out, found no host or lost its connection.
bool isConnectionFailure(const std::exception& error) {
    const auto* http = dynamic_cast<const HttpError*>(&error);
    if (http == nullptr)
        return false;
    return http->kind() == HttpError::Kind::timedOut || Http::isConnectionLoss(*http);
}

// "ERROR: ", then optionally "[extractor] " and what the extractor names
// the item by ("None" when it has no id yet, a page's name for a web page:
// one word before ": "), or without an extractor a video id.
const QRegularExpression& engineErrorPrefix() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("^ERROR: (\\[[^\\]]+\\] ([^\\s:]+: )?|[A-Za-z0-9_-]{11}: )?"));
    return pattern;
}

// Where the engine's text turns from the user to its own developers: the
// bug-report request with its address and "yt-dlp -U" (the application keeps
// the engine current), and the chain of Python exceptions behind the error.
constexpr const char16_t* developerTrailers[] = {
    u"; please report this issue",
    u"please report this issue on",
    u"confirm you are on the latest version",
    u"(caused by ",
};

// Python's texts inside the sentence: "<urlopen error X>" says X, an
// "[Errno N] " or "[SSL: NAME] " tag and a "(_ssl.c:N)" place say nothing,
// nor does an exception's own repr ("<HTTPError 404: 'Not Found'>").
const QRegularExpression& urlopenWrapper() {
    thread_local const QRegularExpression pattern(QStringLiteral("<urlopen error ([^<>]*)>"));
    return pattern;
}
const QRegularExpression& pythonNoise() {
    thread_local const QRegularExpression pattern(QStringLiteral(
        "\\[Errno -?\\d+\\] |\\[SSL(: [A-Z0-9_]+)?\\] | ?\\(_ssl\\.c:\\d+\\)|"
        "<[A-Za-z_][\\w.]*(Error|Exception)\\b[^<>]*>"));
    return pattern;
}

// The engine's text as a sentence the user can read: its prefix, trailers
// and Python texts removed, runs of blanks made one. Text that is nothing
// but those says something went wrong.
QString plainSentence(const QString& text) {
    QString sentence = text;
    sentence.remove(engineErrorPrefix());
    qsizetype end = sentence.size();
    for (const char16_t* trailer : developerTrailers) {
        const qsizetype at = sentence.indexOf(QString::fromUtf16(trailer), 0, Qt::CaseInsensitive);
        if (at >= 0)
            end = std::min(end, at);
    }
    sentence.truncate(end);
    sentence.replace(urlopenWrapper(), QStringLiteral("\\1"));
    sentence.remove(pythonNoise());
    sentence = sentence.simplified();
    while (!sentence.isEmpty() && QStringView(u";,:").contains(sentence.back()))
        sentence.chop(1);
    sentence = sentence.trimmed();
    if (sentence.isEmpty() && !QString(text).remove(engineErrorPrefix()).trimmed().isEmpty())
        return QStringLiteral("Something went wrong.");
    return sentence;
}

} // namespace

ResolverError::ResolverError(Kind kind, QString payload, std::optional<Date> start)
    : kind_(kind), payload_(std::move(payload)), start_(start) {
    what_ = errorDescription().toStdString();
}

ResolverError ResolverError::about(QString link) const {
    ResolverError copy = *this;
    copy.link_ = std::move(link);
    return copy;
}

ResolverError ResolverError::toolMissing(QString tool) {
    return ResolverError(Kind::toolMissing, std::move(tool), std::nullopt);
}

ResolverError ResolverError::failed(QString message) {
    return ResolverError(Kind::failed, std::move(message), std::nullopt);
}

ResolverError ResolverError::upcoming(std::optional<Date> start) {
    return ResolverError(Kind::upcoming, QString(), start);
}

ResolverError ResolverError::noPlayableStream() {
    return ResolverError(Kind::noPlayableStream, QString(), std::nullopt);
}

QString ResolverError::describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ResolverError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString ResolverError::errorDescription() const {
    switch (kind_) {
    case Kind::toolMissing:
        return QStringLiteral(
            "Orvane's video engine is missing or damaged. Please reinstall Orvane.");
    case Kind::failed:
        return payload_;
    case Kind::upcoming:
        if (!start_)
            return QStringLiteral("This live stream or premiere hasn't started yet.");
        return QStringLiteral("This premiere or live stream starts at ") + startText(*start_) +
               QLatin1Char('.');
    case Kind::noPlayableStream:
        return QStringLiteral("No playable stream found for this video.");
    }
    return payload_;
}

namespace Resolver {

QString friendly(const std::exception& error) {
    const QString text = description(error);
    const QString lower = text.toLower();
    for (const FriendlyMessage& row : friendlyMessages)
        for (const char16_t* phrase : row.phrases)
            if (lower.contains(QString::fromUtf16(phrase)))
                return row.message ? QString::fromUtf16(row.message) : unreachable(error);
    if (isConnectionFailure(error))
        return unreachable(error);
    return plainSentence(text);
}

QString friendly(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return friendly(caught);
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

} // namespace Resolver
} // namespace orvane
