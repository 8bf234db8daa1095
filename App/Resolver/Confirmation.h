// Link confirmation: which engine extractor takes each link and what it
// names (match), and quick metadata of each link without its streams (peek).
#pragma once

#include "Models/SearchResult.h"
#include "Resolver/Engine.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvane::Resolver {

// One row of the engine's match answer.
struct Match {
    QString url; // the link as sent
    std::optional<QString> extractor;
    // "video", "playlist" or "any" (one video or a list); other values or
    // none: the engine cannot tell.
    std::optional<QString> type;

    static Match fromJson(const json::ObjectReader& reader);
    bool operator==(const Match&) const = default;
};

// One row of the engine's peek answer.
struct Peek {
    QString url; // the link as sent
    std::optional<QString> extractor;
    std::optional<QString> id; // the site's own id
    std::optional<QString> title;
    std::optional<double> duration;
    std::optional<QString> thumbnail;
    std::optional<QString> channel;
    std::optional<QString> page;
    std::optional<bool> live;
    std::optional<QString> error; // why the engine could not look at the link

    // The row to offer for this link; none when the engine failed on it or
    // named no id.
    std::optional<SearchResult> result() const;

    static Peek fromJson(const json::ObjectReader& reader);
    bool operator==(const Peek&) const = default;
};

// One answer row per link, as the engine gives them: links are sent
// unchanged and rows are neither filtered nor reordered. Throws ResolverError
// (toolMissing "yt-dlp" before anything is sent), the engine's errors and
// json::DecodeError unchanged; one bad row fails the call.
QCoro::Task<std::vector<Match>> match(QStringList links, Engine& engine = Engine::shared());
QCoro::Task<std::vector<Peek>> peek(QStringList links, Engine& engine = Engine::shared());

} // namespace orvane::Resolver
