// A link sent from a phone, turned into library videos without asking
// anything: one video, or a whole list of up to 50; a web page with more
// than one video is left to the Add Videos sheet on the desktop.
#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Resolver/Confirmation.h"
#include "Resolver/LinkKind.h"
#include "Resolver/Listings.h"
#include "Resolver/PageScanner/PageContents.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"

#include <QUrl>
#include <QUuid>

namespace orvane {

namespace {

ResolverError notALink() {
    return ResolverError::failed(QStringLiteral("That isn't a link to a video."));
}

// Only web links and bare video ids are acted on: a file, data or custom
// link from outside never reaches the resolver.
std::optional<Resolver::LinkKind> classifyWebLink(const QString& text) {
    const QString trimmed = text.trimmed();
    const auto kind = Resolver::classify(trimmed);
    if (!kind)
        return std::nullopt;
    if (VideoKey::isYouTube(trimmed))
        return kind;
    const QString scheme = QUrl(trimmed).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return kind;
}

QString lookUpLink(const SearchResult& row) {
    if (row.page)
        return *row.page;
    if (VideoKey::isYouTube(row.id))
        return VideoKey::source(row.id, std::nullopt);
    return row.id;
}

// The rows of a listing to add: the confirmed ones, then what the look-ups
// of the first 50 unconfirmed ones returned, 50 in all.
QCoro::Task<std::vector<SearchResult>> listRows(Resolver::Listing listing, Engine* engine) {
    std::vector<SearchResult> rows;
    QStringList links;
    for (const SearchResult& row : listing.videos) {
        if (!row.unconfirmed)
            rows.push_back(row);
        else if (links.size() < Sync::listLimit)
            links.append(lookUpLink(row));
    }
    for (qsizetype from = 0; from < links.size(); from += Sync::peekGroup) {
        const std::vector<Resolver::Peek> replies =
            co_await Resolver::peek(links.mid(from, Sync::peekGroup), *engine);
        for (const Resolver::Peek& reply : replies)
            if (auto result = reply.result())
                rows.push_back(std::move(*result));
    }
    if (rows.size() > static_cast<std::size_t>(Sync::listLimit))
        rows.resize(Sync::listLimit);
    co_return rows;
}

} // namespace

QCoro::Task<QStringList> Sync::add(sync::SyncRequest request) {
    // No link is longer than this; a longer text is no link at all.
    if (!request.url || request.url->size() > static_cast<std::size_t>(SyncScan::maxLinkBytes))
        throw notALink();
    const auto kind = classifyWebLink(QString::fromStdString(*request.url));
    if (!kind)
        throw notALink();
    QPointer<Sync> self(this);
    Engine* engine = &engine_;

    std::optional<Resolver::Resolved> resolved;
    std::optional<Resolver::Listing> listing;
    if (const auto* video = std::get_if<Resolver::LinkKind::Video>(&kind->value)) {
        resolved = co_await Resolver::resolve(VideoKey::source(video->id, std::nullopt), *engine);
    } else if (const auto* inList = std::get_if<Resolver::LinkKind::VideoInList>(&kind->value)) {
        resolved =
            co_await Resolver::resolve(VideoKey::source(inList->video, std::nullopt), *engine);
    } else if (const auto* list = std::get_if<Resolver::LinkKind::List>(&kind->value)) {
        listing = co_await Resolver::list(list->url, listLimit, *engine);
    } else if (const auto* page = std::get_if<Resolver::LinkKind::Page>(&kind->value)) {
        Resolver::PageContents contents = co_await Resolver::contents(page->url, *engine);
        if (const Resolver::Resolved* one = contents.video()) {
            resolved = *one;
        } else if (const Resolver::Listing* found = contents.list()) {
            if (found->isPage && found->videos.size() > 1)
                throw ResolverError::failed(
                    QStringLiteral("That page has ") + QString::number(found->videos.size()) +
                    QStringLiteral(
                        " videos. Open the link in Add Videos on the Mac to pick them."));
            listing = *found;
        }
    }
    std::vector<SearchResult> rows;
    if (listing)
        rows = co_await listRows(*listing, engine);
    if (!self)
        throw ResolverError::failed(QStringLiteral("The application is closing."));

    // Every library change comes after the last wait, so a failure changes nothing.
    Library& library = self->library_;
    QStringList ids;
    if (resolved) {
        library.add(resolved->meta, resolved->stream, resolved->captions);
        ids.append(resolved->meta.id);
    } else {
        for (const SearchResult& row : rows) {
            library.add(row.meta());
            ids.append(row.id);
        }
        if (listing && !listing->title.isEmpty() && !ids.isEmpty())
            library.addToCollection(ids, library.createCollection(listing->title));
    }
    if (request.collection) {
        const QUuid collectionID(QString::fromStdString(*request.collection));
        if (!collectionID.isNull() && library.collection(collectionID))
            library.addToCollection(ids, collectionID);
    }
    if (request.upNext) {
        QStringList fresh;
        for (const QString& id : ids)
            if (!library.org().upNext.contains(id) && !fresh.contains(id))
                fresh.append(id);
        if (!fresh.isEmpty())
            library.addToEnd(fresh);
    }
    Log::info(QStringLiteral("iCloud: added ") + QString::number(ids.size()) +
              QStringLiteral(" videos from ") +
              SyncTimes::plainName(QString::fromStdString(request.deviceName)));
    co_return ids;
}

} // namespace orvane
