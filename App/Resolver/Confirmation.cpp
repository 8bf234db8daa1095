/*
 * Puts a list of links to the engine as a single request and decodes the rows that come back. Both
 * public calls go through askAboutLinks and differ only in the op they name and the reply type,
 * whose fromJson picks the list out of the answer. A peek row can then be turned into a search
 * result for display.
 */
#include "Resolver/Confirmation.h"

#include "Models/VideoKey.h"
#include "Resolver/ResolverError.h"

namespace orvane::Resolver {
namespace {

struct MatchReply {
    std::vector<Match> matches;
    static MatchReply fromJson(const json::ObjectReader& r) {
        return MatchReply{r.required<std::vector<Match>>("matches")};
    }
};

struct PeekReply {
    std::vector<Peek> videos;
    static PeekReply fromJson(const json::ObjectReader& r) {
        return PeekReply{r.required<std::vector<Peek>>("videos")};
    }
};

// Builds one payload for all the links, in their order and with duplicates kept. The list goes
// under "urls", not "url", so Engine::request finds no single link to name in an error.
json::Value linksPayload(const char* op, const QStringList& links) {
    json::Value urls = json::Value::array();
    for (const QString& link : links)
        urls.push_back(link.toStdString());
    return json::Value{{"op", op}, {"urls", std::move(urls)}};
}

// The engine's answer to op about links, decoded as Reply.
template <class Reply>
QCoro::Task<Reply> askAboutLinks(const char* op, QStringList links, Engine& engine) {
    if (!engine.isAvailable())
        throw ResolverError::toolMissing(QStringLiteral("yt-dlp"));
    auto request = engine.request(linksPayload(op, links));
    const QByteArray result = co_await request;
    co_return json::decode<Reply>(result);
}

} // namespace

// Only the link has to be present; the engine may leave out what it could not tell.
Match Match::fromJson(const json::ObjectReader& r) {
    return Match{
        .url = r.required<QString>("url"),
        .extractor = r.optional<QString>("extractor"),
        .type = r.optional<QString>("type"),
    };
}

Peek Peek::fromJson(const json::ObjectReader& r) {
    return Peek{
        .url = r.required<QString>("url"),
        .extractor = r.optional<QString>("extractor"),
        .id = r.optional<QString>("id"),
        .title = r.optional<QString>("title"),
        .duration = r.optional<double>("duration"),
        .thumbnail = r.optional<QString>("thumbnail"),
        .channel = r.optional<QString>("channel"),
        .page = r.optional<QString>("page"),
        .live = r.optional<bool>("live"),
        .error = r.optional<QString>("error"),
    };
}

// An error outweighs whatever other fields the row carries.
std::optional<SearchResult> Peek::result() const {
    if (error || !id)
        return std::nullopt;
    SearchResult row;
    row.id = VideoKey::make(extractor, *id);
    // The first one present wins: title, then page, then the link as sent. A title that is present
    // but empty is kept.
    row.title = title.value_or(page.value_or(url));
    row.channel = channel.value_or(QString());
    row.duration = duration;
    row.isLive = live.value_or(false);
    // A main-site video's page and thumbnail follow from its key.
    if (!VideoKey::isYouTube(row.id)) {
        row.page = page.value_or(url);
        row.thumbnail = thumbnail;
    }
    return row;
}

QCoro::Task<std::vector<Match>> match(QStringList links, Engine& engine) {
    auto reply = askAboutLinks<MatchReply>("match", std::move(links), engine);
    co_return (co_await reply).matches;
}

QCoro::Task<std::vector<Peek>> peek(QStringList links, Engine& engine) {
    auto reply = askAboutLinks<PeekReply>("peek", std::move(links), engine);
    co_return (co_await reply).videos;
}

} // namespace orvane::Resolver
