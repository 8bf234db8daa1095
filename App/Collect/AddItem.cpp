#include "Collect/AddItem.h"

#include "Models/VideoKey.h"

#include <algorithm>

namespace orvane {

AddItem AddItem::make(const QString& line) {
    AddItem item;
    item.line = line;
    item.kind = Resolver::classify(line);
    return item;
}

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
    if (!(listing.isPage && listing.videos.size() >= 2)) {
        for (const SearchResult& video : listing.videos)
            picked.insert(video.id);
    }
    expanded = listing.isPage;
    group = !listing.isPage;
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
    auto* list = std::get_if<List>(&state);
    if (!list)
        return;
    std::vector<SearchResult>& videos = list->listing.videos;
    auto target = std::find_if(videos.begin(), videos.end(), [&](const SearchResult& video) {
        return video.unconfirmed && lookUpLink(video) == reply.url;
    });
    if (target == videos.end())
        return;
    const bool wasPicked = picked.erase(target->id) > 0;
    std::optional<SearchResult> result = reply.result();
    const bool duplicate =
        result && std::any_of(videos.begin(), videos.end(), [&](const SearchResult& video) {
            return video.id == result->id && !video.unconfirmed;
        });
    if (!result || duplicate) {
        videos.erase(target);
        return;
    }
    if (!result->thumbnail)
        result->thumbnail = target->thumbnail;
    if (wasPicked)
        picked.insert(result->id);
    *target = std::move(*result);
}

std::vector<VideoMeta> AddItem::chosen() const {
    std::vector<VideoMeta> metas;
    if (const Found* hit = found())
        return hit->metas;
    const Resolver::Listing* list = listing();
    if (!list)
        return metas;
    for (const SearchResult& video : list->videos) {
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
