/*
 * Sends the engine one "comments" request that carries the video's watch address and the limit,
 * and unwraps the list from the decoded reply.
 */
#include "Resolver/Comments.h"

#include "Models/VideoSite.h"
#include "Resolver/ResolverError.h"

namespace orvane::Resolver {
namespace {

struct CommentsReply {
    std::vector<Comment> comments;
    static CommentsReply fromJson(const json::ObjectReader& r) {
        return CommentsReply{r.required<std::vector<Comment>>("comments")};
    }
};

} // namespace

QCoro::Task<std::vector<Comment>> comments(QString videoID, int limit, Engine& engine) {
    if (!engine.isAvailable())
        throw ResolverError::toolMissing(QStringLiteral("yt-dlp"));
    // The id is joined in without any encoding, so it has to be usable as a query value as it
    // stands.
    const QString watch =
        QStringLiteral("https://") + VideoSite::webHost + QStringLiteral("/watch?v=") + videoID;
    json::Value payload{{"op", "comments"}, {"url", watch.toStdString()}, {"limit", limit}};
    auto request = engine.request(std::move(payload));
    const QByteArray result = co_await request;
    co_return json::decode<CommentsReply>(result).comments;
}

} // namespace orvane::Resolver
