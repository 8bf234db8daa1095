/*
 * Fills the library on disk with two known videos and later tells which parts of a library no
 * longer match them. write() makes all its changes through one Library, waits until they are
 * written, and then keeps the organization and the video keys as a snapshot. differences()
 * compares another Library with that snapshot, typically one from reopen(), which opens the same
 * directory anew.
 */
#include "SeededLibrary.h"

#include "Library/Library.h"
#include "Platform/Async/Clock.h"

#include <memory>

namespace orvane {

namespace {

VideoMeta metaOf(const QString& key, const QString& title, double length) {
    VideoMeta meta;
    meta.id = key;
    meta.title = title;
    meta.channel = QStringLiteral("Kit");
    meta.duration = length;
    return meta;
}

QSet<QString> keysOf(const Library& library) {
    QSet<QString> keys;
    // Uses iterators because a range-based loop over a Qt map or hash gives the values, not the
    // keys.
    for (auto entry = library.entries().cbegin(); entry != library.entries().cend(); ++entry)
        keys.insert(entry.key());
    return keys;
}

} // namespace

SeededLibrary SeededLibrary::write(const QString& fixtureKey, const QString& secondKey,
                                   double secondLength) {
    const std::unique_ptr<Library> library = reopen();
    const Date now = Clock::system().now();

    // Saved a day ago and never started.
    LibraryEntry fixture = LibraryEntry::create(
        fixtureKey, metaOf(fixtureKey, QStringLiteral("UI test clip"), secondLength),
        now.addingSeconds(-86400));
    fixture.added = fixture.lastWatched;
    fixture.unstarted = true;
    library->upsert(std::move(fixture));

    // Watched half way an hour ago: Continue Watching shows it.
    LibraryEntry second = LibraryEntry::create(
        secondKey, metaOf(secondKey, QStringLiteral("Half-watched clip"), secondLength),
        now.addingSeconds(-3600));
    // Half of the length, so a clip of 120 seconds is left at 60. It was added two hours ago, an
    // hour before it was last watched.
    second.position = secondLength / 2;
    second.added = now.addingSeconds(-7200);
    library->upsert(std::move(second));

    library->addToCollection({fixtureKey}, Library::watchLaterID());
    SeededLibrary seed;
    seed.collection = library->createCollection(collectionName());
    library->addToCollection({secondKey}, seed.collection);
    library->addToEnd({secondKey});
    library->saveOrganize();
    // The library is closed when this function returns, so the writes must be finished for
    // reopen() to read the full state.
    library->waitForWrites();
    // Taken after the last change; an earlier snapshot would make the seed's own additions show up
    // as differences.
    seed.org = library->org();
    seed.keys = keysOf(*library);
    return seed;
}

std::unique_ptr<Library> SeededLibrary::reopen() {
    return std::make_unique<Library>(Library::dir(), Clock::system());
}

// Returns one name for each part that differs, in a fixed order, and an empty list when all match.
// Videos are compared by key alone, so a changed title or position goes unnoticed here.
QStringList SeededLibrary::differences(const Library& library) const {
    QStringList found;
    const Organization& now = library.org();
    if (now.collections != org.collections)
        found.append(QStringLiteral("collections"));
    if (now.upNext != org.upNext)
        found.append(QStringLiteral("Up Next"));
    if (!(now.rules == org.rules))
        found.append(QStringLiteral("offline rules"));
    if (now.requested != org.requested)
        found.append(QStringLiteral("download requests"));
    if (now.declined != org.declined)
        found.append(QStringLiteral("declined downloads"));
    if (keysOf(library) != keys)
        found.append(QStringLiteral("videos"));
    return found;
}

} // namespace orvane
