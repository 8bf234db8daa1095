#include "Resolver/ResolverError.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "Resolver/UserLocale.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <curl/curl.h>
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
    const char16_t* message;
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
    {{u"timed out", u"network is unreachable", u"nodename nor servname", u"failed to resolve",
      u"connection refused", u"not connected to the internet", u"offline"},
     u"Can't reach YouTube. Check your internet connection."},
    {{u"requested format is not available", u"no playable stream"},
     u"YouTube didn't offer a stream Orvane can play for this video."},
};

constexpr const char16_t* unreachable = u"Can't reach YouTube. Check your internet connection.";

QString description(const std::exception& error) {
    if (const auto* resolver = dynamic_cast<const ResolverError*>(&error))
        return resolver->errorDescription();
    if (const auto* http = dynamic_cast<const HttpError*>(&error))
        return http->message();
    return QString::fromUtf8(error.what());
}

// A transfer that timed out, found no host or lost its connection. The HTTP
// client reports curl's own text for the latter, so they are recognised by
// that text.
bool isConnectionFailure(const std::exception& error) {
    const auto* http = dynamic_cast<const HttpError*>(&error);
    if (http == nullptr)
        return false;
    if (http->kind() == HttpError::Kind::timedOut)
        return true;
    if (http->kind() != HttpError::Kind::network)
        return false;
    const QString message = http->message();
    for (const CURLcode code :
         {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY, CURLE_GOT_NOTHING,
          CURLE_PARTIAL_FILE, CURLE_RECV_ERROR, CURLE_SEND_ERROR})
        if (message == QString::fromUtf8(curl_easy_strerror(code)))
            return true;
    return false;
}

// "ERROR: ", then optionally "[extractor] ", then optionally "<video id>: ".
const QRegularExpression& engineErrorPrefix() {
    thread_local const QRegularExpression pattern(
        QStringLiteral("^ERROR: (\\[[^\\]]+\\] )?([A-Za-z0-9_-]{11}: )?"));
    return pattern;
}

} // namespace

ResolverError::ResolverError(Kind kind, QString payload, std::optional<Date> start)
    : kind_(kind), payload_(std::move(payload)), start_(start) {
    what_ = errorDescription().toStdString();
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
                return QString::fromUtf16(row.message);
    if (isConnectionFailure(error))
        return QString::fromUtf16(unreachable);
    QString stripped = text;
    stripped.remove(engineErrorPrefix());
    return stripped;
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
