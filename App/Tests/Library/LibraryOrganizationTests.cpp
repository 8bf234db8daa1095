// Collections, Up Next, download requests and declines, and followed
// channels: the record changes, what is written and when the hook runs.
#include "Library/ListMoves.h"
#include "LibraryTestSupport.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Names come out in stored order, so one comparison in a test checks both which collections exist
// and where they stand.
QStringList namesOf(const std::vector<VideoCollection>& collections) {
    QStringList names;
    for (const VideoCollection& c : collections)
        names.append(c.name);
    return names;
}

// An absent channel list gives the same empty result as a present, empty one. A test that must
// tell the two apart has to look at the optional itself, as UnfollowingAlwaysStoresAList does.
QStringList namesOf(const std::optional<std::vector<FollowedChannel>>& channels) {
    QStringList names;
    for (const FollowedChannel& c : channels.value_or(std::vector<FollowedChannel>{}))
        names.append(c.name);
    return names;
}

// Builds a listing in the order of the ids, with titles derived from them: feed({"v1"}) is one
// video titled "Video v1" with no duration.
std::vector<FeedVideo> feed(const QStringList& ids) {
    std::vector<FeedVideo> videos;
    for (const QString& id : ids)
        videos.push_back(FeedVideo{.id = id, .title = "Video " + id, .duration = std::nullopt});
    return videos;
}

// ---- Collections --------------------------------------------------------

TEST_F(LibraryTest, CreatingACollectionReusesOneWithTheSameName) {
    Library& lib = open();
    const QUuid trips = lib.createCollection("trips");
    EXPECT_EQ(organizeCalls, 1);
    QUuid again;
    // Names are matched after trimming and without regard to case, so "  Trips \n" finds "trips".
    // The existing collection is returned with its spelling unchanged, and since nothing changed
    // there is neither a write nor a hook run.
    EXPECT_FALSE(writesCollections([&] { again = lib.createCollection("  Trips \n"); }));
    EXPECT_EQ(again, trips);
    EXPECT_EQ(organizeCalls, 1);
    for (const char* name : {"watch later", "WATCH LATER", " Watch Later "})
        EXPECT_EQ(lib.createCollection(name), Library::watchLaterID()) << name;
    EXPECT_EQ(namesOf(lib.org().collections), (QStringList{"Watch Later", "trips"}));
}

TEST_F(LibraryTest, BlankNamesMakeNewUntitledCollectionsAtTheEnd) {
    Library& lib = open();
    lib.createCollection("Music");
    const QUuid first = lib.createCollection("");
    const QUuid second = lib.createCollection("   ");
    // Blank names are exempt from reuse by name: both calls end up as "Untitled Collection", yet
    // each makes its own collection with its own id.
    EXPECT_NE(first, second);
    EXPECT_EQ(namesOf(lib.org().collections),
              (QStringList{"Watch Later", "Music", "Untitled Collection", "Untitled Collection"}));
    // Index 3 is the last place, after Watch Later, Music and the first untitled one, which shows
    // that new collections are appended.
    EXPECT_EQ(lib.org().collections[3].id, second);
    // Three creations, each of which signals once and runs the hook once.
    EXPECT_EQ(orgSignals, 3);
    EXPECT_EQ(organizeCalls, 3);
}

TEST_F(LibraryTest, RenamingRefusesWatchLaterAndBlankNames) {
    Library& lib = open();
    const QUuid music = lib.createCollection("Music");
    lib.createCollection("Films");
    // The two creations above already ran the hook, so the count restarts here and covers the
    // renames alone.
    organizeCalls = 0;
    EXPECT_FALSE(writesCollections([&] { lib.rename(Library::watchLaterID(), "Later"); }));
    EXPECT_FALSE(writesCollections([&] { lib.rename(music, " \t "); }));
    EXPECT_EQ(organizeCalls, 0);
    // The new name is trimmed but not compared with the others. Unlike createCollection(),
    // rename() lets two collections share a name, so only the id identifies a collection.
    EXPECT_TRUE(writesCollections([&] { lib.rename(music, " Films "); }));
    EXPECT_EQ(namesOf(lib.org().collections), (QStringList{"Watch Later", "Films", "Films"}));
    EXPECT_EQ(organizeCalls, 1);
}

TEST_F(LibraryTest, DeletingRefusesWatchLaterAndSavesForUnknownIds) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    const QUuid music = lib.createCollection("Music");
    lib.addToCollection({"aaaaaaaaaaa"}, music);
    lib.playNext({"aaaaaaaaaaa"});
    organizeCalls = 0;
    // Watch Later is refused before anything is saved, so neither the file nor the hook is
    // touched.
    EXPECT_FALSE(writesCollections([&] { lib.deleteCollection(Library::watchLaterID()); }));
    EXPECT_EQ(organizeCalls, 0);
    orgSignals = 0;
    // A random id matches no collection. The call still writes the file and runs the hook, but no
    // change signal is sent because the record stays as it was.
    EXPECT_TRUE(writesCollections([&] { lib.deleteCollection(QUuid::createUuid()); }));
    EXPECT_EQ(organizeCalls, 1);
    EXPECT_EQ(orgSignals, 0);
    // Deleting a collection drops only the grouping. Its video stays in the library and keeps its
    // place in Up Next.
    lib.deleteCollection(music);
    EXPECT_EQ(namesOf(lib.org().collections), QStringList{"Watch Later"});
    EXPECT_TRUE(lib.contains("aaaaaaaaaaa"));
    EXPECT_EQ(lib.org().upNext, QStringList{"aaaaaaaaaaa"});
}

TEST_F(LibraryTest, AddingToACollectionPutsNewKnownIdsFirstOnce) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    const QUuid c = lib.createCollection("C");
    lib.addToCollection({"ccccccccccc"}, c);
    // The collection already holds c, so only a and b count as new. They go in front in the order
    // given, [a, b] + [c], and c is not listed a second time.
    lib.addToCollection({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"}, c);
    EXPECT_EQ(lib.collection(c).value().videos,
              (QStringList{"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"}));

    const QUuid d = lib.createCollection("D");
    // Repeats within one call collapse to their first occurrence and ids without a library entry
    // are skipped: b, unknown, b, a, a becomes b, a.
    lib.addToCollection({"bbbbbbbbbbb", "nothere0001", "bbbbbbbbbbb", "aaaaaaaaaaa", "aaaaaaaaaaa"},
                        d);
    EXPECT_EQ(lib.collection(d).value().videos, (QStringList{"bbbbbbbbbbb", "aaaaaaaaaaa"}));

    EXPECT_TRUE(lib.isSaved("aaaaaaaaaaa"));
    EXPECT_FALSE(lib.isSaved("nothere0001"));
    EXPECT_EQ(namesOf(lib.collectionsContaining("ccccccccccc")), QStringList{"C"});
    EXPECT_EQ(namesOf(lib.userCollections()), (QStringList{"C", "D"}));

    organizeCalls = 0;
    // As with deleting, an unknown collection id does not stop the save or the hook.
    EXPECT_TRUE(
        writesCollections([&] { lib.addToCollection({"aaaaaaaaaaa"}, QUuid::createUuid()); }));
    EXPECT_EQ(organizeCalls, 1);
}

// Taking videos out of a collection and deleting them from the library are
// different operations with different names: no overload of remove() or
// add() takes a collection, so a call cannot pick the wrong one by its
// arguments.
template <class Store>
concept EditsCollectionsThroughOverloads = requires(Store& store) {
    store.remove(QStringList{}, QUuid{});
}
|| requires(Store& store) {
    store.add(QStringList{}, QUuid{});
};
// The check goes through a template parameter on purpose. Written directly against Library, a call
// that does not compile would be an error instead of making the requirement false.
static_assert(!EditsCollectionsThroughOverloads<Library>);

TEST_F(LibraryTest, RemovingFromACollectionKeepsTheVideos) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    const QUuid trips = lib.createCollection("Trips");
    lib.addToCollection({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"}, trips);
    lib.addToCollection({"bbbbbbbbbbb"}, Library::watchLaterID());
    lib.playNext({"bbbbbbbbbbb"});
    organizeCalls = 0;

    // Membership lives in collections.json, so library.json must stay untouched. The id that is
    // not in the collection is ignored and does not keep the other one from being removed.
    EXPECT_FALSE(writesLibrary([&] {
        lib.removeFromCollection({"bbbbbbbbbbb", "zzzzzzzzzzz"}, trips);
    }));
    EXPECT_EQ(lib.collection(trips).value().videos, (QStringList{"aaaaaaaaaaa", "ccccccccccc"}));
    EXPECT_TRUE(lib.contains("bbbbbbbbbbb"));
    EXPECT_EQ(lib.watchLater().videos, QStringList{"bbbbbbbbbbb"});
    EXPECT_EQ(lib.org().upNext, QStringList{"bbbbbbbbbbb"});
    // Compares the record read back from disk with the one in memory, so a removal that was only
    // made in memory would show up here.
    EXPECT_EQ(lib.roundTrip().value().collections, lib.org().collections);
    EXPECT_EQ(organizeCalls, 1);

    EXPECT_TRUE(
        writesCollections([&] { lib.removeFromCollection({"aaaaaaaaaaa"}, QUuid::createUuid()); }));
    EXPECT_EQ(lib.collection(trips).value().videos, (QStringList{"aaaaaaaaaaa", "ccccccccccc"}));
}

TEST_F(LibraryTest, TogglingAddsAndRemoves) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    lib.toggle("aaaaaaaaaaa", Library::watchLaterID());
    lib.toggle("bbbbbbbbbbb", Library::watchLaterID());
    // Each toggle that adds puts the video in front, so the one toggled last comes first.
    EXPECT_EQ(lib.watchLater().videos, (QStringList{"bbbbbbbbbbb", "aaaaaaaaaaa"}));
    lib.toggle("aaaaaaaaaaa", Library::watchLaterID());
    EXPECT_EQ(lib.watchLater().videos, QStringList{"bbbbbbbbbbb"});
    organizeCalls = 0;
    // An unknown collection id saves and runs the hook here too, the same as in the add and remove
    // calls.
    EXPECT_TRUE(writesCollections([&] { lib.toggle("aaaaaaaaaaa", QUuid::createUuid()); }));
    EXPECT_EQ(organizeCalls, 1);
    // Watch Later refuses renaming and deleting, but its download setting can be changed like that
    // of another collection.
    lib.setDownloadAll(Library::watchLaterID(), true);
    EXPECT_TRUE(lib.watchLater().downloadAll);
}

TEST(ListMoves, TheMoveRule) {
    const QStringList abc{"a", "b", "c"};
    // The destination is a gap in the list before anything is taken out. Moving row 0 to gap 2 of
    // a, b, c lands before c and gives b, a, c. Gaps 1 and 2 both touch row 1, so moving that row
    // there changes nothing. Several rows land together in list order, since a set has no order of
    // its own: {2, 0} to 0 gives a, c, b. A gap past the end means the end, and a row that does
    // not exist is ignored.
    const struct {
        QSet<int> from;
        int to;
        QStringList expected;
    } cases[] = {
        {{0}, 2, {"b", "a", "c"}},
        {{2}, 0, {"c", "a", "b"}},
        {{1}, 1, abc},
        {{1}, 2, abc},
        {{0}, 3, {"b", "c", "a"}},
        {{0, 2}, 1, {"a", "c", "b"}},
        {{0, 2}, 3, {"b", "a", "c"}},
        {{2, 0}, 0, {"a", "c", "b"}},
        {{7}, 1, abc} /* out of range */,
        {{0}, 99, {"b", "c", "a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movingRows(abc, c.from, c.to), c.expected) << c.to;
}

TEST_F(LibraryTest, MovingCollectionsKeepsWatchLaterFirst) {
    // Watch Later stored in the middle moves to the front with the first move.
    const QByteArray stored = R"({"collections":[
        {"id":"10000000-0000-0000-0000-00000000000A","name":"A","videos":[],"downloadAll":false},
        {"id":"00000000-0000-0000-0000-000000000001","name":"Watch Later","videos":[],"downloadAll":false},
        {"id":"10000000-0000-0000-0000-00000000000B","name":"B","videos":[],"downloadAll":false},
        {"id":"10000000-0000-0000-0000-00000000000C","name":"C","videos":[],"downloadAll":false}],
        "upNext":[],"rules":{"upNextCount":0,"removeFinished":false,"limitGB":20,"quality":"compatible"},
        "requested":[],"declined":[]})";
    // The file has to exist before open(), because the record is read when the store starts.
    writeFile("collections.json", stored);
    Library& lib = open();
    // Loading does not reorder a record that already contains Watch Later; the order stays as
    // stored until a move.
    EXPECT_EQ(namesOf(lib.org().collections), (QStringList{"A", "Watch Later", "B", "C"}));
    const QUuid later = lib.createCollection("Later");
    EXPECT_EQ(lib.org().collections.back().id, later);
    EXPECT_EQ(namesOf(lib.org().collections), (QStringList{"A", "Watch Later", "B", "C", "Later"}));
    // Rows are counted among the user's collections, without Watch Later: 0 is A, 1 is B, 2 is C,
    // 3 is Later. Row 2 is therefore C, although B is at index 2 of the stored list.
    lib.moveCollections({2}, 0);
    EXPECT_EQ(namesOf(lib.org().collections), (QStringList{"Watch Later", "C", "A", "B", "Later"}));
    EXPECT_EQ(namesOf(lib.roundTrip().value().collections),
              (QStringList{"Watch Later", "C", "A", "B", "Later"}));
}

// ---- Up Next ------------------------------------------------------------

TEST_F(LibraryTest, PlayNextAndAddToEndMoveKnownIds) {
    Library& lib = open();
    seed({"xxxxxxxxxxx", "yyyyyyyyyyy", "zzzzzzzzzzz"});
    const QStringList yz{"yyyyyyyyyyy", "zzzzzzzzzzz"};
    // Each case starts again from the queue y, z, so the expected lists do not depend on the order
    // of the cases. The queue is returned as a copy, which the next clear cannot change.
    const auto upNextAfter = [&](const std::function<void()>& op) {
        lib.clearUpNext();
        lib.addToEnd(yz);
        op();
        return lib.org().upNext;
    };
    // An id that is already queued moves instead of appearing twice: y leaves its old place and
    // follows x at the front, with z after them.
    EXPECT_EQ(upNextAfter([&] {
                  lib.playNext({"xxxxxxxxxxx", "yyyyyyyyyyy"});
              }),
              (QStringList{"xxxxxxxxxxx", "yyyyyyyyyyy", "zzzzzzzzzzz"}));
    EXPECT_EQ(upNextAfter([&] { lib.playNext({"unknown0001", "yyyyyyyyyyy"}); }), yz);
    EXPECT_EQ(upNextAfter([&] { lib.addToEnd({"yyyyyyyyyyy"}); }),
              (QStringList{"zzzzzzzzzzz", "yyyyyyyyyyy"}));
    // Row 1 is z, so moving it to gap 0 puts it before y.
    EXPECT_EQ(upNextAfter([&] { lib.moveUpNext({1}, 0); }),
              (QStringList{"zzzzzzzzzzz", "yyyyyyyyyyy"}));

    // Unknown ids are dropped from the queue even though they are not added.
    Organization org = lib.org();
    org.upNext = {"unknown0001", "zzzzzzzzzzz"};
    // The queue's own methods do not add ids without an entry, so the stale one is put in through
    // the whole record.
    lib.setOrg(org);
    lib.playNext({"unknown0001"});
    EXPECT_EQ(lib.org().upNext, QStringList{"zzzzzzzzzzz"});
}

TEST_F(LibraryTest, RemovingFromUpNextWritesOnlyWhenSomethingWasQueued) {
    Library& lib = open();
    seed({"xxxxxxxxxxx", "yyyyyyyyyyy"});
    lib.addToEnd({"xxxxxxxxxxx", "yyyyyyyyyyy"});
    organizeCalls = 0;
    EXPECT_FALSE(writesCollections([&] { lib.removeFromUpNext({}); }));
    // With no match in the queue there is nothing to save. The next call also names this id, but
    // there one match is enough for a write.
    EXPECT_FALSE(writesCollections([&] { lib.removeFromUpNext({"zzzzzzzzzzz"}); }));
    EXPECT_EQ(organizeCalls, 0);
    EXPECT_TRUE(writesCollections([&] { lib.removeFromUpNext({"zzzzzzzzzzz", "xxxxxxxxxxx"}); }));
    EXPECT_EQ(lib.org().upNext, QStringList{"yyyyyyyyyyy"});
    EXPECT_EQ(organizeCalls, 1);
}

TEST_F(LibraryTest, ClearAndShuffleUpNext) {
    Library& lib = open();
    QStringList ids;
    for (int i = 0; i < 30; ++i)
        ids.append(QStringLiteral("web.v%1").arg(i));
    seed(ids);
    lib.addToEnd(ids);
    organizeCalls = 0;
    lib.shuffleUpNext();
    QStringList shuffled = lib.org().upNext;
    EXPECT_NE(shuffled, ids) << "one chance in 30! to fail";
    // Both lists are sorted so that only their members are compared. The ids were not made in text
    // order ("web.v10" sorts before "web.v2"), so the original needs sorting as well.
    std::sort(shuffled.begin(), shuffled.end());
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shuffled, sorted);
    EXPECT_TRUE(writesCollections([&] { lib.clearUpNext(); }));
    EXPECT_TRUE(lib.org().upNext.isEmpty());
    EXPECT_TRUE(writesCollections([&] { lib.clearUpNext(); })) << "always saves";
    // One hook run for the shuffle and one for each of the two clears, including the clear of an
    // empty queue.
    EXPECT_EQ(organizeCalls, 3);
}

// ---- Download requests and declines -----------------------------------------

TEST_F(LibraryTest, RequestsAndDeclinesMoveIdsBetweenTheLists) {
    Library& lib = open();
    // No video has been added to the library here: both lists take ids that have no entry. An id
    // is in at most one of them, so requesting it takes back the decline, and the other way round.
    lib.decline("aaaaaaaaaaa");
    lib.request("aaaaaaaaaaa");
    EXPECT_EQ(lib.org().requested, QStringList{"aaaaaaaaaaa"});
    EXPECT_TRUE(lib.declined().isEmpty());
    // Asking again saves and runs the hook but does not list the id twice. With the decline and
    // the first request that makes three hook runs.
    EXPECT_TRUE(writesCollections([&] { lib.request("aaaaaaaaaaa"); }));
    EXPECT_EQ(lib.org().requested, QStringList{"aaaaaaaaaaa"});
    EXPECT_EQ(organizeCalls, 3);

    lib.decline("aaaaaaaaaaa");
    EXPECT_TRUE(lib.org().requested.isEmpty());
    EXPECT_EQ(lib.declined(), QSet<QString>{"aaaaaaaaaaa"});

    lib.request("bbbbbbbbbbb");
    organizeCalls = 0;
    EXPECT_TRUE(writesCollections([&] { lib.fulfilled("bbbbbbbbbbb"); }));
    EXPECT_TRUE(lib.org().requested.isEmpty());
    // The first call removed the id, so this one finds nothing to take out and does not write.
    EXPECT_FALSE(writesCollections([&] { lib.fulfilled("bbbbbbbbbbb"); }));
    EXPECT_EQ(organizeCalls, 1);
}

TEST_F(LibraryTest, SourceIsTheLinkTheResolverIsGiven) {
    Library& lib = open();
    LibraryEntry other = entryFor("vimeo.12345");
    other.meta.page = "https://vimeo.example/12345";
    lib.upsert(other);
    lib.upsert(entryFor("dQw4w9WgXcQ"));
    // An id in YouTube's form becomes a watch link even without an entry. The vimeo id gives the
    // page stored in its entry, and the dailymotion id, which has no entry to look in, comes back
    // as it is.
    EXPECT_EQ(lib.source("aaaaaaaaaaa"), "https://www.youtube.com/watch?v=aaaaaaaaaaa");
    EXPECT_EQ(lib.source("dQw4w9WgXcQ"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(lib.source("dailymotion.x8abc"), "dailymotion.x8abc");
    EXPECT_EQ(lib.source("vimeo.12345"), "https://vimeo.example/12345");
}

// ---- Followed channels ------------------------------------------------------

TEST_F(LibraryTest, ChannelKeys) {
    const QString canonical = "https://www.youtube.com/@someone";
    // The links that mean one channel must give one key, since following and lookup go by it. "
    // m.youtube.com/@someone/videos \n" loses its blanks and the tab, and gains https and the www
    // host. Trailing slashes go, and so does a final videos, shorts, streams or featured, even on
    // another site. A tab such as playlists, or a longer path, stays. Matching respects case, so
    // an upper-case link is left alone.
    const struct {
        const char* link;
        QString key;
    } cases[] = {
        {"https://www.youtube.com/@someone", canonical},
        {"  m.youtube.com/@someone/videos \n", canonical},
        {"http://youtube.com/@someone/", canonical},
        {"https://www.youtube.com/@someone/shorts/", canonical},
        {"https://www.youtube.com/@someone/streams", canonical},
        {"https://www.youtube.com/@someone/featured/", canonical},
        {"https://www.youtube.com/@someone/playlists", canonical + "/playlists"},
        {"https://www.youtube.com/@someone/videos/extra", canonical + "/videos/extra"},
        {"https://www.youtube.com/channel/UC123//", "https://www.youtube.com/channel/UC123"},
        {"HTTPS://WWW.YOUTUBE.COM/@someone", "HTTPS://WWW.YOUTUBE.COM/@someone"},
        {"https://example.org/channel/videos", "https://example.org/channel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Library::channelKey(c.link), c.key) << c.link;
}

TEST_F(LibraryTest, FollowingKeepsChannelsSortedAndSavesWithoutTheHook) {
    Library& lib = open();
    lib.follow("https://www.youtube.com/@b", "b");
    lib.follow("https://www.youtube.com/@A", "A");
    lib.follow("https://www.youtube.com/@c", "c");
    // Followed in the order b, A, c but kept by name, so the place does not depend on when a
    // channel was added.
    EXPECT_EQ(namesOf(lib.org().channels), (QStringList{"A", "b", "c"}));
    // The lookup reduces the link to its key first, so a mobile link to one of the channel's tabs
    // still finds it. Having no link at all counts as not followed.
    EXPECT_TRUE(lib.isFollowing(QString("m.youtube.com/@b/videos")));
    EXPECT_FALSE(lib.isFollowing(std::nullopt));
    EXPECT_FALSE(lib.isFollowing(QString("https://www.youtube.com/@d")));
    EXPECT_EQ(organizeCalls, 0);
    EXPECT_EQ(namesOf(lib.roundTrip().value().channels), (QStringList{"A", "b", "c"}));

    // The link reduces to the key of a channel already followed, so the call does nothing: it does
    // not save, and the stored name is not replaced by the new one.
    EXPECT_FALSE(writesCollections([&] { lib.follow(" youtube.com/@b/ ", "Another name"); }));
    EXPECT_EQ(namesOf(lib.org().channels), (QStringList{"A", "b", "c"}));
}

TEST_F(LibraryTest, UnfollowingAlwaysStoresAList) {
    Library& lib = open();
    // A new store has no channel list at all. Unfollowing turns that into an empty list and saves
    // it even though the channel was not there.
    EXPECT_TRUE(writesCollections([&] { lib.unfollow("https://www.youtube.com/@nobody"); }));
    const json::Value written = readJson("collections.json");
    ASSERT_TRUE(written.contains("channels"));
    EXPECT_TRUE(written["channels"].is_array() && written["channels"].empty());
    lib.follow("https://www.youtube.com/@a", "a");
    lib.unfollow("https://www.youtube.com/@a");
    // This holds only when the optional contains a list; an absent one would compare unequal.
    EXPECT_EQ(lib.org().channels, std::vector<FollowedChannel>{});
    EXPECT_EQ(organizeCalls, 0);
}

TEST_F(LibraryTest, TheFirstListingIsSeenAndLaterOnesBringNewVideos) {
    Library& lib = open();
    const QString key = "https://www.youtube.com/@someone";
    lib.follow(key, "Someone");
    // What a channel lists at the first check counts as seen, so following it does not announce
    // its whole back catalogue. The name that came with the listing replaces the one given to
    // follow().
    lib.setFeed(key, feed({"v1", "v2"}), QString("Someone Else"));
    FollowedChannel channel = lib.channel(key).value();
    EXPECT_TRUE(lib.newVideos(channel).empty());
    EXPECT_EQ(channel.name, "Someone Else");
    EXPECT_EQ(channel.checked, clock.now());

    // Moving the clock makes the second check time differ from the first, so the comparison below
    // fails if the time is not stored again.
    clock.advance(1h);
    lib.setFeed(key, feed({"v3", "v1", "v2"}), QString(""));
    channel = lib.channel(key).value();
    EXPECT_EQ(idsOf(lib.newVideos(channel)), QStringList{"v3"});
    EXPECT_EQ(channel.name, "Someone Else") << "an empty name does not rename";
    EXPECT_EQ(channel.checked, clock.now());

    // The same channel copy is used as above, with v3 still unseen in it. newVideos() also leaves
    // out what the library holds, so adding the entry is enough.
    lib.upsert(entryFor("v3"));
    EXPECT_TRUE(lib.newVideos(channel).empty()) << "already in the library";

    // A listing for a channel that is not followed is dropped without a write.
    EXPECT_FALSE(
        writesCollections([&] { lib.setFeed("https://www.youtube.com/@other", feed({"x"})); }));
    EXPECT_EQ(organizeCalls, 0);
}

TEST_F(LibraryTest, StoringAListingKeepsTheNewest200SeenIds) {
    Library& lib = open();
    const QString key = "https://www.youtube.com/@busy";
    lib.follow(key, "Busy");
    QStringList old;
    for (int i = 0; i < 300; ++i)
        old.append(QStringLiteral("old%1").arg(i));
    // The limit of 200 does not cut ids that the current listing still contains, otherwise those
    // videos would show up as new at the next check.
    lib.setFeed(key, feed(old));
    EXPECT_EQ(lib.channel(key).value().seen.size(), 300) << "the listing's own ids stay";

    lib.setFeed(key, feed({"fresh1", "fresh2"}));
    const QStringList seen = lib.channel(key).value().seen;
    EXPECT_EQ(seen.size(), 200);
    // The second listing contains none of the old ids, so the limit applies and old100 to old299
    // remain. The two fresh ids are new and therefore not among the seen ones.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()), QSet<QString>(old.end() - 200, old.end()));
}

TEST_F(LibraryTest, MarkingSeenWritesOnlyWhenSomethingWasNew) {
    Library& lib = open();
    const QString key = "https://www.youtube.com/@someone";
    lib.follow(key, "Someone");
    lib.setFeed(key, feed({"v1"}));
    lib.setFeed(key, feed({"v2", "v1"}));
    EXPECT_EQ(idsOf(lib.newVideos(lib.channel(key).value())), QStringList{"v2"});
    // Marking v2 as seen changes the record. The repeat and the unknown channel change nothing and
    // so do not write.
    EXPECT_TRUE(writesCollections([&] { lib.markSeen(key); }));
    EXPECT_FALSE(writesCollections([&] { lib.markSeen(key); }));
    EXPECT_FALSE(writesCollections([&] { lib.markSeen("https://www.youtube.com/@nobody"); }));
    EXPECT_TRUE(lib.newVideos(lib.channel(key).value()).empty());
    // The order of the seen ids is left open here; only the members matter.
    EXPECT_THAT(lib.channel(key).value().seen, ::testing::UnorderedElementsAre("v1", "v2"));
    EXPECT_EQ(organizeCalls, 0);
}

} // namespace
} // namespace orvane
