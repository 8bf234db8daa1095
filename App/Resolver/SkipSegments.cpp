/*
 * Asks the service for a video's marked stretches and turns the answer into a sorted list.
 * sponsorSegments builds the address from a hash prefix, awaits the fetch and hands the body to
 * segmentsOf, which decodes it through the two Service types and keeps the entry for the wanted
 * id. Exceptions from the fetch or the decoding end as an empty list, so a caller can't tell a
 * failure from a video without marks.
 */
#include "Resolver/SkipSegments.h"

#include "Platform/Json/Json.h"
#include "Platform/Http/HttpClient.h"

#include <QCryptographicHash>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace orvane::Resolver {
namespace {

// The categories asked for, as the query's compact JSON array.
constexpr char categories[] =
    R"(["sponsor","selfpromo","interaction","intro","outro","music_offtopic"])";

struct ServiceSegment {
    std::vector<double> segment; // [start, end]
    QString category;
    QString uuid;
    std::optional<QString> actionType;

    static ServiceSegment fromJson(const json::ObjectReader& r) {
        return ServiceSegment{
            .segment = r.required<std::vector<double>>("segment"),
            .category = r.required<QString>("category"),
            .uuid = r.required<QString>("UUID"),
            .actionType = r.optional<QString>("actionType"),
        };
    }
};

struct ServiceVideo {
    QString videoID;
    std::vector<ServiceSegment> segments;

    static ServiceVideo fromJson(const json::ObjectReader& r) {
        return ServiceVideo{
            .videoID = r.required<QString>("videoID"),
            .segments = r.required<std::vector<ServiceSegment>>("segments"),
        };
    }
};

QUrl requestURL(const QString& videoID) {
    // Encoded as a URL query value: brackets and quotes escaped, commas kept.
    const QByteArray value =
        QUrl::toPercentEncoding(QString::fromLatin1(categories), QByteArrayLiteral("!$'()*,;:@/?"));
    return QUrl(skipSegmentServiceBase() + QStringLiteral("/api/skipSegments/") +
                    skipSegmentPrefix(videoID) + QStringLiteral("?categories=") +
                    QString::fromLatin1(value),
                QUrl::StrictMode);
}

// The request carries only a hash prefix, so the body may list other videos whose ids share it;
// the exact id comparison picks the right one. No match gives an empty list.
std::vector<SkipSegment> segmentsOf(const QByteArray& body, const QString& videoID) {
    const std::vector<ServiceVideo> videos = json::decode<std::vector<ServiceVideo>>(body);
    const auto video = std::find_if(videos.begin(), videos.end(),
                                    [&](const ServiceVideo& v) { return v.videoID == videoID; });
    std::vector<SkipSegment> out;
    if (video == videos.end())
        return out;
    for (const ServiceSegment& s : video->segments) {
        // An entry without an actionType passes this test and counts as a skip.
        if (s.actionType && *s.actionType != QLatin1String("skip"))
            continue; // mute, chapter, …: nothing to skip
        // The indexing below needs exactly a start and an end.
        if (s.segment.size() != 2)
            continue;
        out.push_back({s.uuid, s.segment[0], s.segment[1], s.category});
    }
    // Entries with equal starts keep the order in which the service listed them.
    std::stable_sort(out.begin(), out.end(),
                     [](const SkipSegment& a, const SkipSegment& b) { return a.start < b.start; });
    return out;
}

} // namespace

QString skipSegmentServiceBase() {
    const QByteArray overridden = qgetenv(skipSegmentServiceVariable);
    if (!overridden.isEmpty())
        return QString::fromUtf8(overridden);
    return skipSegmentService;
}

QString skipSegmentPrefix(const QString& videoID) {
    const QByteArray digest =
        QCryptographicHash::hash(videoID.toUtf8(), QCryptographicHash::Sha256);
    // Two digest bytes make four lowercase hex digits: bytes 0x0a and 0xff give "0aff".
    return QString::fromLatin1(digest.left(2).toHex());
}

QCoro::Task<std::vector<SkipSegment>> sponsorSegments(QString videoID) {
    HttpRequest request;
    request.url = requestURL(videoID);
    HttpResponse response;
    try {
        auto fetching = Http::fetchAsync(std::move(request));
        response = co_await fetching;
    } catch (const std::exception&) {
        co_return {};
    }
    // Any other status gives no segments, and its body is never decoded.
    if (response.status != 200)
        co_return {};
    try {
        co_return segmentsOf(response.body, videoID);
    } catch (const std::exception&) {
        co_return {};
    }
}

} // namespace orvane::Resolver
