/*
 * Holds the state of one pasted line as a variant and the user's choices beside it. A listing
 * enters through show(), which sets the default choices; unconfirmed() then names the links still
 * to be peeked, and apply() merges the replies back into the same listing. chosen() reads the
 * result at the end. Ticks are kept by video id, apart from the listing, so whatever changes an id
 * has to move its tick too.
 */
#include "Collect/AddItem.h"

#include "Models/VideoKey.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace orvane {

AddItem AddItem::make(const QString& line) {
    AddItem item;
    item.line = line;
    item.kind = Resolver::classify(line);
    return item;
}

// unconfirmed() hands out this link and apply() compares it with the reply's url as an exact
// string, so both have to get it from here.
QString AddItem::lookUpLink(const SearchResult& video) {
    if (video.page)
        return *video.page;
    return VideoKey::source(video.id, std::nullopt);
}

const Resolver::Listing* AddItem::listing() const {
    const auto* list = std::get_if<List>(&state);
    return list ? &list->listing : nullptr;
}

const AddItem::Found* AddItem::found() const {
    return std::get_if<Found>(&state);
}

const AddItem::Failed* AddItem::failed() const {
    return std::get_if<Failed>(&state);
}

bool AddItem::isLooking() const {
    return std::holds_alternative<Looking>(state);
}

void AddItem::show(Resolver::Listing listing) {
    picked.clear();
    // A page with two or more videos starts with nothing ticked; a page with one, or any other
    // listing, starts with all ticked.
    if (!(listing.isPage && listing.videos.size() >= 2)) {
        for (const SearchResult& video : listing.videos)
            picked.insert(video.id);
    }
    expanded = listing.isPage;
    group = !listing.isPage;
    // Moves the listing away, so everything read from it comes before this.
    state = List{std::move(listing)};
}

QStringList AddItem::unconfirmed(bool pickedOnes) const {
    QStringList links;
    const Resolver::Listing* list = listing();
    if (!list)
        return links;
    for (const SearchResult& video : list->videos) {
        if (video.unconfirmed && picked.contains(video.id) == pickedOnes)
            links.append(lookUpLink(video));
    }
    return links;
}

void AddItem::apply(const Resolver::Peek& reply) {
    apply(std::vector<Resolver::Peek>{reply});
}

bool AddItem::apply(const std::vector<Resolver::Peek>& replies) {
    auto* list = std::get_if<List>(&state);
    if (!list || replies.empty())
        return false;
    std::vector<SearchResult>& videos = list->listing.videos;
    // A reply answers the first unconfirmed video with its link; a result
    // whose id a confirmed video already has is a duplicate. Both are found
    // through tables made once, so a batch costs one pass over the listing
    // however long it is.
    QHash<QString, std::size_t> waitingAt;
    QSet<QString> confirmed;
    for (std::size_t i = 0; i < videos.size(); ++i) {
        if (videos[i].unconfirmed) {
            const QString link = lookUpLink(videos[i]);
            // Inserting again would replace the stored index, and the first video with this link
            // is the one to be answered.
            if (!waitingAt.contains(link))
                waitingAt.insert(link, i);
        } else {
            confirmed.insert(videos[i].id);
        }
    }
    std::vector<bool> dropped(videos.size(), false);
    bool answered = false;
    for (const Resolver::Peek& reply : replies) {
        const auto at = waitingAt.constFind(reply.url);
        if (at == waitingAt.cend())
            continue;
        const std::size_t index = *at;
        // Each link takes one reply per batch; a second reply with the same url finds nothing and
        // is skipped.
        waitingAt.erase(at);
        answered = true;
        SearchResult& target = videos[index];
        // Taken off under the old id, because the result may carry another one; the tick is put
        // back under that id if the video stays.
        const bool wasPicked = picked.erase(target.id) > 0;
        std::optional<SearchResult> result = reply.result();
        if (!result || confirmed.contains(result->id)) {
            // Only marked here, since removing it now would shift the indexes that waitingAt still
            // holds.
            dropped[index] = true;
            continue;
        }
        if (!result->thumbnail)
            result->thumbnail = target.thumbnail;
        if (wasPicked)
            picked.insert(result->id);
        // Added during the batch, so a later reply that resolves to the same id is dropped as a
        // duplicate.
        confirmed.insert(result->id);
        target = std::move(*result);
    }
    if (std::find(dropped.begin(), dropped.end(), true) != dropped.end()) {
        std::vector<SearchResult> kept;
        kept.reserve(videos.size());
        for (std::size_t i = 0; i < videos.size(); ++i) {
            if (!dropped[i])
                kept.push_back(std::move(videos[i]));
        }
        videos = std::move(kept);
    }
    // Also true when the answered video was dropped, since the listing has changed then too.
    return answered;
}

std::vector<VideoMeta> AddItem::chosen() const {
    std::vector<VideoMeta> metas;
    if (const Found* hit = found())
        return hit->metas;
    const Resolver::Listing* list = listing();
    if (!list)
        return metas;
    for (const SearchResult& video : list->videos) {
        // In the single mode the id alone decides; ticks and confirmation are not consulted.
        const bool take = addsOnlySingle() ? video.id == *single
                                           : picked.contains(video.id) && !video.unconfirmed;
        if (take)
            metas.push_back(video.meta());
    }
    return metas;
}

std::vector<SearchResult> AddItem::visible() const {
    std::vector<SearchResult> shown;
    if (const Resolver::Listing* list = listing()) {
        for (const SearchResult& video : list->videos) {
            if (!(video.maybe && video.unconfirmed))
                shown.push_back(video);
        }
    }
    return shown;
}

// Lists give 3, 7, 11 and so on for 0, 1 and 2 videos, which never meets the other codes 0, 1, 2
// and 4. The code changes with the number of videos, not with their contents.
int AddItem::stateCode() const {
    struct Code {
        int operator()(const Waiting&) const { return 0; }
        int operator()(const Looking&) const { return 1; }
        int operator()(const Found&) const { return 2; }
        int operator()(const Failed&) const { return 4; }
        int operator()(const List& list) const {
            return 3 + 4 * static_cast<int>(list.listing.videos.size());
        }
    };
    return std::visit(Code{}, state);
}

} // namespace orvane
