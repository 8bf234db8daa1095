/*
 * Lists a playlist through the resolver, adds its videos to the model in one call, reports one
 * verdict and then undoes the additions. What the library and Up Next held is noted before the
 * add, because afterwards new and old entries can't be told apart by id. Those notes serve both
 * the verdict and the clean-up, which runs whether or not the check passed.
 */
#include "SelfTest/AddVideosTest.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Resolver/Listings.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace orvane::SelfTest {
namespace {

// The conditions in order; the first that fails decides.
bool added(const Library& library, const QStringList& listed, const QStringList& fresh,
           const QUuid& collection) {
    for (const QString& id : listed)
        if (!library.contains(id))
            return false;
    const std::optional<VideoCollection> target = library.collection(collection);
    if (!target || target->videos.size() != listed.size())
        return false;
    // The listed videos must be the tail of Up Next, in playlist order. With five queued and two
    // listed, mid(3) has to equal the two; the size test comes first so that the start index can't
    // be negative.
    const QStringList& upNext = library.org().upNext;
    if (upNext.size() < listed.size() || upNext.mid(upNext.size() - listed.size()) != listed)
        return false;
    for (const QString& id : fresh) {
        const std::optional<LibraryEntry> entry = library.entry(id);
        if (!entry || entry->unstarted != true)
            return false;
    }
    // When all the listed videos were in the library already, there is nothing to look for among
    // the recent additions. Otherwise one new video found there is enough.
    if (fresh.isEmpty())
        return true;
    const std::vector<LibraryEntry> recent = library.recentlyAdded();
    return std::any_of(recent.cbegin(), recent.cend(),
                       [&fresh](const LibraryEntry& entry) { return fresh.contains(entry.id); });
}

} // namespace

QCoro::Task<> addVideos(PlayerModel& model, Engine& engine, QString playlist, Check check) {
    std::optional<Resolver::Listing> listing;
    try {
        auto lookup = Resolver::list(playlist, 50, engine);
        listing = co_await std::move(lookup);
    } catch (const std::exception&) {
    }
    if (!listing) {
        check(QStringLiteral("add videos"), false, QStringLiteral("playlist lookup failed"));
        co_return;
    }
    Library& library = model.library();
    QStringList listed;
    std::vector<VideoMeta> metas;
    for (const SearchResult& video : listing->videos) {
        listed.append(video.id);
        metas.push_back(video.meta());
    }
    QStringList fresh;
    // A video listed twice is kept once, so the count of new videos and the later removal see its
    // id a single time.
    for (const QString& id : listed)
        if (!library.contains(id) && !fresh.contains(id))
            fresh.append(id);
    const QStringList earlierUpNext = library.org().upNext;
    const QUuid collection = library.createCollection(QStringLiteral("Self-test add"));
    model.addVideos(metas, {}, {collection}, 2, std::nullopt);

    const bool pass = added(library, listed, fresh, collection);
    // One arg call fills all three places, so a title that itself contains %3 is printed as it
    // stands.
    check(QStringLiteral("add videos"), pass,
          QStringLiteral("%1 from \u201c%2\u201d \u00b7 %3 new \u00b7 in collection and at the end "
                         "of Up Next")
              .arg(QString::number(listed.size()), listing->title, QString::number(fresh.size())));

    library.deleteCollection(collection);
    if (!fresh.isEmpty())
        library.remove(fresh);
    QStringList added;
    for (const QString& id : listed)
        if (!earlierUpNext.contains(id) && !added.contains(id))
            added.append(id);
    if (!added.isEmpty())
        library.removeFromUpNext(added);
}

} // namespace orvane::SelfTest
