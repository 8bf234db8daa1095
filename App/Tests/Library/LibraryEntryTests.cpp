// Changing, adding and removing library entries, and the derived lists.
#include "Library/LibraryLists.h"
#include "LibraryTestSupport.h"
#include "Platform/Places/Places.h"

#include <QStandardPaths>
#include <array>
#include <chrono>
#include <gmock/gmock.h>
#include <random>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The flag tells an update that skips the callback from one that runs it on a throwaway entry. An
// id that is not in the library must cause no write, no hook call and no signal either.
TEST_F(LibraryTest, UpdateOfAnUnknownIdDoesNothing) {
    Library& lib = open();
    bool called = false;
    EXPECT_FALSE(writesLibrary(
        [&] { lib.update("dQw4w9WgXcQ", true, [&](LibraryEntry&) { called = true; }); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(organizeCalls, 0);
    EXPECT_EQ(entriesSignals, 0);
}

TEST_F(LibraryTest, FinishedChangesSetTheTimeAndCallTheHook) {
    Library& lib = open();
    seed({"dQw4w9WgXcQ"});
    // The finish time is compared for equality below, so the clock has to stand still between this
    // reading and the update.
    const Date firstFinish = clock.now();

    EXPECT_TRUE(writesLibrary(
        [&] { lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) { e.finished = true; }); }));
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().finishedAt, firstFinish);
    EXPECT_EQ(organizeCalls, 1);

    // The hour keeps the first finish time apart from any later one. Without it the last check
    // would pass even if the second finish stamped nothing.
    clock.advance(1h);
    // The entry is still finished here and just its position moves, so the count stays at 1: the
    // hook follows a change of the flag, not its value.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) { e.position = 12; });
    EXPECT_EQ(organizeCalls, 1) << "finished did not change";

    // Going back to unfinished is a change of the flag as well, so the hook runs again, but it
    // leaves the earlier finish time in place.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) { e.finished = false; });
    EXPECT_EQ(organizeCalls, 2);
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().finishedAt, firstFinish) << "never cleared";

    // The flag goes from false to true a second time, so the current time, one hour after
    // firstFinish, replaces the old one.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) { e.finished = true; });
    EXPECT_EQ(organizeCalls, 3);
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().finishedAt, clock.now());
}

TEST_F(LibraryTest, UpdateWithoutPersistStaysInMemoryUntilTheNextSave) {
    Library& lib = open();
    seed({"dQw4w9WgXcQ"});
    // The second argument is what asks for the change to be persisted. With false the new position
    // can be read back at once, but the library files stay untouched.
    EXPECT_FALSE(writesLibrary(
        [&] { lib.update("dQw4w9WgXcQ", false, [](LibraryEntry& e) { e.position = 33; }); }));
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().position, 33);
    // A save takes in changes made earlier without persisting, so the position 33 has to come back
    // from the files after reopening.
    lib.save();
    EXPECT_EQ(reopen().entry("dQw4w9WgXcQ").value().position, 33);
}

TEST_F(LibraryTest, UpdateKeepsTheEntryUnderItsKey) {
    Library& lib = open();
    seed({"dQw4w9WgXcQ"});
    // The callback gets the entry to change freely, its id included. The id has to be put back to
    // the key afterwards, or the map's key and the entry's own id would name two different videos.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) { e.id = "other"; });
    EXPECT_EQ(lib.entries().keys(), QStringList{"dQw4w9WgXcQ"});
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().id, "dQw4w9WgXcQ");
}

TEST_F(LibraryTest, ChangesNotifyOnlyWhenSomethingChanged) {
    Library& lib = open();
    QStringList changedIds;
    QObject::connect(&lib, &Library::entryChanged,
                     [&](const QString& id) { changedIds.append(id); });
    // The first call inserts the entry and the second brings an equal one, so only one signal may
    // follow from the two.
    lib.upsert(entryFor("dQw4w9WgXcQ"));
    lib.upsert(entryFor("dQw4w9WgXcQ"));
    EXPECT_EQ(entriesSignals, 1);
    // The callback runs but leaves the entry as it was. The signal depends on a difference in the
    // entry, not on the call having been made.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry&) {});
    EXPECT_EQ(entriesSignals, 1);
    // Setting the map the library already holds is no change and the count stays at 1; the empty
    // map below differs and takes it to 2.
    lib.setEntries(lib.entries());
    EXPECT_EQ(entriesSignals, 1);
    lib.setEntries({});
    EXPECT_EQ(entriesSignals, 2);
    // The id comes from the first upsert. Emptying the library through setEntries raises the
    // general signal but names no single entry, so code that listens to entryChanged alone does
    // not hear of it.
    EXPECT_EQ(changedIds, QStringList{"dQw4w9WgXcQ"});
    lib.saveOrganize(); // written and hooked, but the record did not change
    EXPECT_EQ(orgSignals, 0);
    EXPECT_EQ(organizeCalls, 1);
}

TEST_F(LibraryTest, AddingANewVideoMakesAnUnstartedEntry) {
    Library& lib = open();
    const StreamRef stream{.url = "https://example.org/a.m3u8",
                           .expires = Date::fromReferenceSeconds(1),
                           .isHLS = true,
                           .dash = std::nullopt,
                           .direct = std::nullopt,
                           .headers = std::nullopt,
                           .needsPrivateHeaders = std::nullopt};
    // The captions argument is left out here, which the entry must keep apart from an empty list
    // of captions.
    EXPECT_TRUE(writesLibrary([&] { lib.add(meta("dQw4w9WgXcQ"), stream); }));
    const LibraryEntry e = lib.entry("dQw4w9WgXcQ").value();
    EXPECT_EQ(e.id, "dQw4w9WgXcQ");
    EXPECT_EQ(e.position, 0);
    EXPECT_EQ(e.lastWatched, clock.now());
    EXPECT_EQ(e.added, clock.now());
    // This is an optional flag: only true marks a video as not yet started, while an unset value
    // or false counts as started in the derived lists.
    EXPECT_EQ(e.unstarted, true);
    EXPECT_FALSE(e.finished);
    EXPECT_EQ(e.stream, stream);
    // Unset means that no captions were passed. An empty vector is a value of its own and would be
    // stored as one.
    EXPECT_EQ(e.captions, std::nullopt);
    EXPECT_EQ(idsOf(lib.recentlyAdded()), QStringList{"dQw4w9WgXcQ"});
    EXPECT_EQ(idsOf(lib.all()), QStringList{"dQw4w9WgXcQ"});
    // An unstarted entry belongs to the recently added list and must stay out of this one,
    // although its position 0 alone would not tell the two apart.
    EXPECT_TRUE(lib.continueWatching().empty());
    EXPECT_EQ(organizeCalls, 0);
}

TEST_F(LibraryTest, AddingAKnownVideoRefreshesOnlyStreamCaptionsAndRicherMetadata) {
    Library& lib = open();
    // These values differ from what a newly added video gets (position 0, not finished, unstarted,
    // added now), so an add that started the entry afresh would show in the comparisons.
    LibraryEntry stored = entryFor("dQw4w9WgXcQ");
    stored.position = 90;
    stored.finished = true;
    stored.unstarted = std::nullopt;
    stored.added = Date::fromReferenceSeconds(500);
    lib.upsert(stored);

    // A different title with no chapters and no page is not richer than what is stored, so the
    // entry stays as it is, old title included.
    VideoMeta plain = meta("dQw4w9WgXcQ", "Renamed");
    EXPECT_FALSE(writesLibrary([&] { lib.add(plain); }))
        << "nothing to refresh: the files already hold the entry as it is";
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value(), stored);

    plain.page = "https://example.org/page";
    // The stream is passed as unset and leaves the stored one alone, while the empty caption list
    // is a value and replaces the unset captions.
    lib.add(plain, std::nullopt, std::vector<CaptionTrack>{});
    LibraryEntry expected = stored;
    expected.meta.page = plain.page;
    expected.captions = std::vector<CaptionTrack>{};
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value(), expected)
        << "a missing page is filled; the title stays";

    // The stored metadata has no chapters yet, so this one replaces it whole, title and the page
    // filled a moment ago included. The playback state and the dates belong to the entry, not to
    // the metadata, and have to survive.
    VideoMeta richer = meta("dQw4w9WgXcQ", "With chapters");
    richer.chapters = {Chapter{.start_time = 0, .end_time = 10, .title = "One"}};
    richer.page = "https://example.org/other";
    lib.add(richer);
    const LibraryEntry after = lib.entry("dQw4w9WgXcQ").value();
    EXPECT_EQ(after.meta, richer) << "chapters bring the whole metadata";
    EXPECT_EQ(after.position, 90);
    EXPECT_TRUE(after.finished);
    EXPECT_EQ(after.added, stored.added);
    EXPECT_EQ(after.lastWatched, stored.lastWatched);
    EXPECT_EQ(after.unstarted, std::nullopt);

    // Chapters are stored by now, so newer chapters no longer count as richer, and neither they,
    // the page nor the title get through.
    VideoMeta other = meta("dQw4w9WgXcQ", "Another");
    other.chapters = {Chapter{.start_time = 0, .end_time = 5, .title = "Else"}};
    other.page = "https://example.org/third";
    lib.add(other);
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().meta, richer) << "stored chapters and page stay";
}

TEST_F(LibraryTest, RemovingCleansTheOrganisationButNotTheDeclines) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    const QUuid trips = lib.createCollection("Trips");
    lib.addToCollection({"aaaaaaaaaaa", "bbbbbbbbbbb"}, Library::watchLaterID());
    lib.addToCollection({"aaaaaaaaaaa"}, trips);
    lib.playNext({"bbbbbbbbbbb", "aaaaaaaaaaa"});
    // A stored record may hold an id in both lists.
    Organization org = lib.org();
    org.requested = {"aaaaaaaaaaa", "bbbbbbbbbbb"};
    // The id ccccccccccc is declined without having an entry, so the removal below also meets an
    // id the library does not hold.
    org.declined = {"aaaaaaaaaaa", "ccccccccccc"};
    lib.setOrg(org);
    // The setup has itself changed entries and the organisation, so the counters start from zero
    // to count the removal alone.
    organizeCalls = entriesSignals = 0;
    QStringList changedIds;
    QObject::connect(&lib, &Library::entryChanged,
                     [&](const QString& id) { changedIds.append(id); });

    // The list repeats one id and names one without an entry. Neither may add a notification: the
    // whole call gives one changed id, one signal and one hook call.
    lib.remove(QStringList{"aaaaaaaaaaa", "aaaaaaaaaaa", "ccccccccccc"});
    EXPECT_EQ(lib.entries().keys(), QStringList{"bbbbbbbbbbb"});
    EXPECT_EQ(changedIds, QStringList{"aaaaaaaaaaa"});
    EXPECT_EQ(entriesSignals, 1);
    EXPECT_EQ(lib.watchLater().videos, QStringList{"bbbbbbbbbbb"});
    // The collection held just the removed video. It stays as an empty collection and is not
    // deleted with its last video.
    EXPECT_TRUE(lib.collection(trips).value().videos.isEmpty());
    EXPECT_EQ(lib.org().upNext, QStringList{"bbbbbbbbbbb"});
    EXPECT_EQ(lib.org().requested, QStringList{"bbbbbbbbbbb"});
    // The declined list keeps the removed id too, so removing a video does not undo the choice to
    // decline it.
    EXPECT_EQ(lib.org().declined, (QStringList{"aaaaaaaaaaa", "ccccccccccc"}));
    EXPECT_EQ(organizeCalls, 1);
    EXPECT_EQ(reopen().entries().keys(), QStringList{"bbbbbbbbbbb"});
}

// The entries' files already hold what removing nothing leaves: only the
// organisation record is written.
TEST_F(LibraryTest, RemovingNothingWritesTheOrganisationAndCallsTheHook) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    // Writes of the seeded entry may still be pending, and one that landed later would be taken
    // for a write by the removal.
    lib.waitForWrites();
    EXPECT_TRUE(writesCollections([&] { lib.remove(QStringList{}); }));
    EXPECT_EQ(organizeCalls, 1);
    // An id without an entry leaves the library files alone but still reaches the hook, which is
    // why the count goes to 2.
    EXPECT_FALSE(writesLibrary([&] { lib.remove("ccccccccccc"); }));
    EXPECT_EQ(organizeCalls, 2);
    EXPECT_TRUE(writesLibrary([&] { lib.remove("aaaaaaaaaaa"); }));
    EXPECT_TRUE(reopen().entries().isEmpty());
}

TEST_F(LibraryTest, RemovingDiscardsTheDownloadedFiles) {
    Library& lib = open();
    // Removal acts on real files, so the test needs them on disk, parent folders included.
    const auto makeFile = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("movie");
    };
    const QString temporary = Places::temporary() + "/part-aaaaaaaaaaa.mp4";
    const QString kept = Places::movies() + "/Orvane/A video [bbbbbbbbbbb].mp4";
    makeFile(temporary);
    makeFile(kept);
    for (const auto& [id, path] :
         {std::pair{"aaaaaaaaaaa", temporary}, std::pair{"bbbbbbbbbbb", kept}}) {
        LibraryEntry e = entryFor(id);
        e.download = DownloadInfo{
            .path = path, .quality = DownloadQuality::compatible, .bytes = 5, .date = clock.now()};
        lib.upsert(e);
    }
    // This entry has no download, so the same call also covers a removal with no file to discard.
    lib.upsert(entryFor("ccccccccccc"));

    lib.remove(QStringList{"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    EXPECT_TRUE(lib.entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_FALSE(QFileInfo::exists(kept));
    // Files in the movies folder go to the trash instead of being deleted outright. On the
    // freedesktop layout trashed files lie in Trash/files under the user's data folder.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          "/Trash/files/A video [bbbbbbbbbbb].mp4";
    EXPECT_TRUE(QFileInfo::exists(trash));
}

TEST_F(LibraryTest, DerivedListsFilterAndSortNewestFirst) {
    Library& lib = open();
    // The optional arguments let a row leave a field unset, which is what brings the fallback from
    // added to lastWatched into play.
    const auto put = [&](const QString& id, double watched, std::optional<double> added,
                         std::optional<bool> unstarted, bool finished,
                         std::optional<double> downloaded) {
        LibraryEntry e = entryFor(id, watched);
        if (added)
            e.added = Date::fromReferenceSeconds(*added);
        e.unstarted = unstarted;
        e.finished = finished;
        if (downloaded)
            e.download = DownloadInfo{.path = "/nowhere/" + id,
                                      .quality = DownloadQuality::best,
                                      .bytes = 1,
                                      .date = Date::fromReferenceSeconds(*downloaded)};
        lib.upsert(e);
    };
    //   id            watched added  unstarted     finished downloaded
    put("new-added1", 10, 500, true, false, std::nullopt);
    // Without an added date the watch time 400 stands in. The keys for the full list are then 500,
    // 400, 200, 100, 50 and 40, which puts this entry second.
    put("new-noadded", 400, std::nullopt, true, false, 30);
    // The added date 100 wins over the watch time 300, so this entry comes after started-no with
    // its 200 in the full list, yet before it in continueWatching, which goes by watch time.
    put("started-at0", 300, 100, std::nullopt, false, std::nullopt);
    put("started-no", 200, std::nullopt, false, false, 20);
    put("finished-1", 250, 50, std::nullopt, true, 10);
    put("finished-2", 600, 40, std::nullopt, true, std::nullopt);

    // all and recentlyAdded sort by added, or lastWatched without it.
    EXPECT_EQ(idsOf(lib.all()), (QStringList{"new-added1", "new-noadded", "started-no",
                                             "started-at0", "finished-1", "finished-2"}));
    EXPECT_EQ(idsOf(lib.recentlyAdded()), (QStringList{"new-added1", "new-noadded"}));
    EXPECT_EQ(idsOf(lib.continueWatching()), (QStringList{"started-at0", "started-no"}));
    // The added dates 50 and 40 would give the opposite order, so a sort by added would fail here.
    EXPECT_EQ(idsOf(lib.finished()), (QStringList{"finished-2", "finished-1"}));
    // The download dates 30, 20 and 10 set the order. The list cuts across the others: it takes in
    // an unstarted, a started and a finished entry.
    EXPECT_EQ(idsOf(lib.downloaded()), (QStringList{"new-noadded", "started-no", "finished-1"}));
}

TEST_F(LibraryTest, FirstEntriesOfAListAreThoseItsSortStartsWith) {
    // Few distinct dates, so that ties are many and must fall as the sort's.
    std::mt19937 random(56);
    const auto date = [&random] {
        // There are 41 possible dates for 500 entries, so at least 13 entries must share one of
        // them.
        return Date::fromReferenceSeconds(std::uniform_int_distribution(0, 40)(random));
    };
    LibraryLists::Entries entries;
    for (int i = 0; i < 500; ++i) {
        LibraryEntry e = LibraryEntry::create(QString::number(i), {}, date());
        // The remainder spreads the entries over the lists: 0 is finished, 1 and 2 are unstarted,
        // and 0, 3 and 6 are downloaded. Of the 500 entries that makes 72 finished, 144 unstarted
        // and 214 downloaded.
        const int kind = i % 7;
        e.finished = kind == 0;
        if (kind == 1 || kind == 2)
            e.unstarted = true;
        if (kind == 2 || kind == 3)
            e.added = date();
        if (kind % 3 == 0)
            e.download = DownloadInfo{
                .path = "/nowhere", .quality = DownloadQuality::best, .bytes = 1, .date = date()};
        entries.insert(e.id, e);
    }
    constexpr std::array lists = {LibraryList::all, LibraryList::recentlyAdded,
                                  LibraryList::continueWatching, LibraryList::finished,
                                  LibraryList::downloaded};
    // The limits cover nothing, a single entry, a part of each list, one less than the full list
    // of 500, and more than there is.
    for (const std::size_t limit : {0, 1, 20, 499, 600}) {
        const std::vector<LibraryLists::Top> tops = LibraryLists::tops(entries, lists, limit);
        ASSERT_EQ(tops.size(), lists.size());
        for (std::size_t i = 0; i < lists.size(); ++i) {
            std::vector<const LibraryEntry*> sorted = LibraryLists::sorted(entries, lists[i]);
            // The count is the size of the whole list, not of the part returned: for the finished
            // list with limit 20 it is 72.
            EXPECT_EQ(tops[i].count, static_cast<qsizetype>(sorted.size()));
            // The minimum keeps resize from growing a short list, which would pad it with null
            // pointers.
            sorted.resize(std::min(limit, sorted.size()));
            // Both sides hold pointers into the same entries, so this compares identity: two
            // entries with equal dates in swapped places fail the test.
            EXPECT_EQ(tops[i].first, sorted) << "list " << i << ", limit " << limit;
        }
    }
}

} // namespace
} // namespace orvane
