#include "UITest/UITourCollection.h"

#include "Library/Library.h"

#include <algorithm>
#include <vector>

namespace orvane {

UITourCollection UITourCollection::make(Library& library, const std::optional<QString>& videoID) {
    std::vector<QUuid> before;
    for (const VideoCollection& collection : library.userCollections())
        before.push_back(collection.id);
    UITourCollection tour;
    tour.id = library.createCollection(QStringLiteral("Tour"));
    tour.created = std::find(before.begin(), before.end(), tour.id) == before.end();
    if (!videoID)
        return tour;
    const std::optional<VideoCollection> existing = library.collection(tour.id);
    tour.addedVideo = !existing || !existing->videos.contains(*videoID);
    tour.addedUpNext = !library.org().upNext.contains(*videoID);
    library.addToCollection({*videoID}, tour.id);
    library.addToEnd({*videoID});
    return tour;
}

void UITourCollection::putBack(Library& library, const std::optional<QString>& videoID) const {
    if (created)
        library.deleteCollection(id);
    else if (videoID && addedVideo)
        library.removeFromCollection({*videoID}, id);
    if (videoID && addedUpNext)
        library.removeFromUpNext({*videoID});
}

} // namespace orvane
