#include "Resolver/PageScanner/PageContents.h"

#include "Models/VideoID.h"
#include "Resolver/Confirmation.h"
#include "Resolver/PageScanner/PageScanner.h"
#include "Resolver/ResolverError.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <optional>
#include <vector>

namespace orvane::Resolver {

namespace {

constexpr int contentsListLimit = 500;
constexpr int pageListLimit = 200;
constexpr std::size_t pageRowLimit = 200;
constexpr double settleSeconds = 2.5;
constexpr double loadTimeoutSeconds = 25;

// The engine's listing of a page, or none when it fails: a page the engine
// cannot list is still scanned.
QCoro::Task<std::optional<Listing>> listingIfAny(QString link, Engine& engine) {
    try {
        auto listing = list(link, pageListLimit, engine);
        co_return co_await listing;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Rows in order, one per de-duplication key, up to the page limit.
class RowCollector {
public:
    void add(SearchResult row) {
        if (rows_.size() >= pageRowLimit)
            return;
        const QString key = PageScanner::canonical(row.page.value_or(row.id));
        if (seen_.contains(key))
            return;
        seen_.insert(key);
        rows_.push_back(std::move(row));
    }
    std::vector<SearchResult> take() { return std::move(rows_); }

private:
    std::vector<SearchResult> rows_;
    QSet<QString> seen_;
};

// The row of a harvested link the engine typed, if it is kept.
std::optional<SearchResult> pageRow(const PageScanner::Link& link, const Match& match) {
    const bool maybe = match.type == QLatin1String("any");
    if (match.type != QLatin1String("video") && !maybe)
        return std::nullopt;
    SearchResult row;
    if (const std::optional<QString> id = VideoID::from(link.url)) {
        row.id = *id;
    } else {
        // The main site's own pages that are no video (a channel, a tab)
        // are lists, however the engine types them.
        if (match.extractor && match.extractor->startsWith(QLatin1String("Youtube")))
            return std::nullopt;
        row.id = link.url;
        row.page = link.url;
    }
    row.title = link.text.value_or(link.url);
    row.thumbnail = link.image;
    row.unconfirmed = true;
    row.maybe = maybe;
    return row;
}

} // namespace

QCoro::Task<PageContents> contents(QString link, Engine& engine, ResolveOptions options) {
    auto matching = match(QStringList{link}, engine);
    const std::vector<Match> matches = co_await matching;
    const std::optional<QString> type = matches.empty() ? std::nullopt : matches.front().type;

    if (type == QLatin1String("video")) {
        auto resolving = resolve(link, engine, std::move(options));
        co_return PageContents::video(co_await resolving);
    }
    if (type == QLatin1String("playlist")) {
        auto listing = list(link, contentsListLimit, engine);
        co_return PageContents::list(co_await listing);
    }
    if (type == QLatin1String("any")) {
        std::optional<Listing> listed;
        try {
            auto listing = list(link, contentsListLimit, engine);
            listed = co_await listing;
        } catch (...) {
            // Not listable after all: the link is taken as one video.
        }
        if (listed && listed->videos.size() >= 2)
            co_return PageContents::list(std::move(*listed));
        auto resolving = resolve(link, engine, std::move(options));
        co_return PageContents::video(co_await resolving);
    }
    auto scanning = scan(link, engine);
    co_return PageContents::list(co_await scanning);
}

QCoro::Task<Listing> scan(QString link, Engine& engine) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        throw ResolverError::failed(QStringLiteral("That link isn't a web address."));

    // Both branches run at once; the merge waits for both.
    auto engineListing = listingIfAny(link, engine);

    PageScanner::Page page;
    std::vector<Match> matches;
    std::exception_ptr failure;
    try {
        PageScanner scanner;
        auto scanning = scanner.scan(url, settleSeconds, loadTimeoutSeconds);
        page = co_await scanning;
        QStringList links;
        links.reserve(static_cast<qsizetype>(page.links.size()));
        for (const PageScanner::Link& harvested : page.links)
            links.append(harvested.url);
        auto matching = match(links, engine);
        matches = co_await matching;
    } catch (...) {
        failure = std::current_exception();
    }
    // Even a failed scan returns only once the listing has ended.
    std::optional<Listing> listed = co_await engineListing;
    if (failure)
        std::rethrow_exception(failure);

    RowCollector rows;
    const std::size_t paired = std::min(page.links.size(), matches.size());
    for (std::size_t i = 0; i < paired; ++i)
        if (std::optional<SearchResult> row = pageRow(page.links[i], matches[i]))
            rows.add(std::move(*row));
    if (listed)
        for (SearchResult& row : listed->videos)
            rows.add(std::move(row));

    Listing result;
    result.videos = rows.take();
    if (result.videos.empty())
        throw ResolverError::failed(QStringLiteral("No videos found on that page."));
    const QString host = url.host();
    result.title = page.title ? *page.title : (!host.isEmpty() ? host : link);
    result.channel = QString(host).remove(QStringLiteral("www."));
    result.isPage = true;
    co_return result;
}

} // namespace orvane::Resolver
