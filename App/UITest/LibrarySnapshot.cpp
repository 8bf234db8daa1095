/*
 * Records the parts of the library that a UI test run changes, puts them back afterwards and names
 * what still differs. take copies the state before the run; restore and differences later compare
 * the live library with that copy. Collections and videos are matched by id and key, so whatever
 * is absent from the copy counts as added by the run.
 */
#include "UITest/LibrarySnapshot.h"

#include "Library/Library.h"

namespace orvane {

namespace {

QSet<QString> entryKeys(const Library& library) {
    QSet<QString> keys;
    for (auto entry = library.entries().cbegin(); entry != library.entries().cend(); ++entry)
        keys.insert(entry.key());
    return keys;
}

// The fixture's place in a collection's list; -1 when it is not there.
qsizetype placeOf(const QStringList& videos, const QString& key) {
    return key.isEmpty() ? -1 : videos.indexOf(key);
}

} // namespace

LibrarySnapshot LibrarySnapshot::take(const Library& library) {
    LibrarySnapshot snapshot;
    const Organization& org = library.org();
    snapshot.rules = org.rules;
    snapshot.upNext = org.upNext;
    snapshot.keys = entryKeys(library);
    for (const VideoCollection& collection : org.collections) {
        snapshot.collectionIDs.insert(collection.id);
        snapshot.collectionVideos[collection.id] = collection.videos;
    }
    return snapshot;
}

// The order matters: deletions and Up Next go through the library first, and only then is the
// organisation copied, edited and set. A copy taken earlier would bring the deleted collections
// and the old queue back with setOrg.
void LibrarySnapshot::restore(Library& library, const QString& fixtureKey) const {
    // Ids are gathered first, so that no collection is deleted while the list is being walked.
    std::vector<QUuid> added;
    for (const VideoCollection& collection : library.org().collections)
        if (!collectionIDs.contains(collection.id))
            added.push_back(collection.id);
    for (const QUuid& id : added)
        library.deleteCollection(id);

    QStringList newVideos;
    for (const QString& key : entryKeys(library))
        if (!keys.contains(key))
            newVideos.append(key);
    if (!newVideos.isEmpty())
        library.remove(newVideos);

    library.clearUpNext();
    if (!upNext.isEmpty())
        library.addToEnd(upNext);

    Organization org = library.org();
    org.rules = rules;
    for (VideoCollection& collection : org.collections) {
        const auto before = collectionVideos.find(collection.id);
        // A collection unknown to the snapshot has no old place to return to.
        if (before == collectionVideos.end() || fixtureKey.isEmpty())
            continue;
        // Removing the video first makes the old index count the other videos only, and leaves it
        // out where it was not before.
        collection.videos.removeAll(fixtureKey);
        const qsizetype place = placeOf(before->second, fixtureKey);
        // The list may have become shorter: old place 2 with one video left gives min(2, 1) = 1,
        // the end. An insert beyond the end is not allowed.
        if (place >= 0 && keys.contains(fixtureKey))
            collection.videos.insert(std::min(place, collection.videos.size()), fixtureKey);
    }
    library.setOrg(std::move(org));
    library.saveOrganize();
}

QStringList LibrarySnapshot::differences(const Library& library, const QString& fixtureKey) const {
    QStringList found;
    const Organization& org = library.org();
    if (!(org.rules == rules))
        found.append(QStringLiteral("offline rules"));
    if (org.upNext != upNext)
        found.append(QStringLiteral("Up Next"));
    QSet<QUuid> ids;
    for (const VideoCollection& collection : org.collections) {
        ids.insert(collection.id);
        const auto before = collectionVideos.find(collection.id);
        // Only the fixture's index is compared, -1 standing for absent. With an empty key both
        // sides are -1, so nothing is reported here.
        if (before != collectionVideos.end() &&
            placeOf(collection.videos, fixtureKey) != placeOf(before->second, fixtureKey))
            found.append(QStringLiteral("the video in ") + collection.name);
    }
    if (ids != collectionIDs)
        found.append(QStringLiteral("collections"));
    if (entryKeys(library) != keys)
        found.append(QStringLiteral("videos"));
    return found;
}

} // namespace orvane
