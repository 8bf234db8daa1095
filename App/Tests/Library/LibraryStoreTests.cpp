// Loading, saving and the files of the library store.
#include "Library/Log.h"
#include "LibraryTestSupport.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QThread>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Lists the copies set aside for one file, such as "library.json.bad-" followed by a stamp. The
// results are bare names without the folder, and a folder that does not exist gives an empty list.
QStringList badCopies(const QString& folder, const QString& name) {
    return QDir(folder).entryList({name + QStringLiteral(".bad-*")}, QDir::Files);
}

// QUuid::toString() gives lower-case text, while the files hold upper case, so the ids are
// converted to the stored form before they are compared.
QStringList collectionIds(const Organization& org) {
    QStringList ids;
    for (const VideoCollection& c : org.collections)
        ids.append(c.id.toString(QUuid::WithoutBraces).toUpper());
    return ids;
}

const QString watchLaterText = QStringLiteral("00000000-0000-0000-0000-000000000001");

// The times are exact in binary floating point, so cues read back from JSON can be compared for
// equality.
const std::vector<CaptionCue> someCues{{.start = 0, .end = 1.5, .text = "Hello"},
                                       {.start = 1.5, .end = 3, .text = "world"}};

TEST_F(LibraryTest, FirstStartMakesTheFolderAndWritesNothing) {
    // Constructed without a folder, unlike the store that open() gives, because the default
    // location is what is being tested.
    Library store; // the per-user folder of the throwaway home
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Orvane";
    EXPECT_EQ(Library::dir(), expected);
    EXPECT_EQ(store.folder(), expected);
    EXPECT_TRUE(QFileInfo(expected + "/captions").isDir());
    EXPECT_TRUE(QFileInfo(expected + "/transcripts").isDir());
    EXPECT_TRUE(store.entries().isEmpty());
    ASSERT_EQ(store.org().collections.size(), 1u);
    EXPECT_EQ(store.org().collections[0], VideoCollection::watchLater());
    EXPECT_EQ(store.org().rules, OfflineRules{});
    EXPECT_TRUE(store.org().upNext.isEmpty());
    EXPECT_TRUE(store.org().requested.isEmpty());
    EXPECT_TRUE(store.org().declined.isEmpty());
    // No list at all is different from an empty list: the first is the state before anything was
    // followed or unfollowed.
    EXPECT_FALSE(store.org().channels.has_value());
    // Files are written on another thread. Without the wait, a write still on its way would be
    // missed and the two checks below could pass too early.
    store.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(expected + "/library.json"));
    EXPECT_FALSE(QFileInfo::exists(expected + "/collections.json"));
}

TEST_F(LibraryTest, EntriesAndOrganisationSurviveAReopen) {
    Library& lib = open();
    // Fills in fields of many kinds with values that differ from an untouched entry, so that one
    // lost in writing or reading makes the final comparison fail.
    LibraryEntry full = entryFor("dQw4w9WgXcQ", 5000);
    full.meta.chapters = {Chapter{.start_time = 0, .end_time = 30, .title = "Intro"}};
    full.meta.page = "https://example.org/v/1";
    full.position = 42.5;
    full.bookmarks = {Bookmark{.id = QUuid::createUuid(), .time = 12, .note = "here"}};
    full.stream =
        StreamRef{.url = "https://example.org/master.m3u8",
                  .expires = Date::fromReferenceSeconds(9000),
                  .isHLS = true,
                  .dash = std::nullopt,
                  .direct = std::nullopt,
                  .headers = std::map<QString, QString>{{"Referer", "https://example.org/"}},
                  .needsPrivateHeaders = std::nullopt};
    full.download = DownloadInfo{.path = "/videos/a.mp4",
                                 .quality = DownloadQuality::best,
                                 .bytes = 1234,
                                 .date = Date::fromReferenceSeconds(7000)};
    full.captions = std::vector<CaptionTrack>{CaptionTrack{.lang = "en",
                                                           .name = "English",
                                                           .isAuto = true,
                                                           .url = "https://example.org/c",
                                                           .format = "vtt"}};
    full.added = Date::fromReferenceSeconds(4000);
    full.unstarted = true;
    full.finishedAt = Date::fromReferenceSeconds(4500);
    full.translatable = QStringList{"de", "fr"};
    full.live = true;
    lib.upsert(full);
    lib.upsert(entryFor("vimeo.12345"));
    const QUuid trips = lib.createCollection("Trips");
    lib.addToCollection({"vimeo.12345", "dQw4w9WgXcQ"}, trips);
    lib.playNext({"dQw4w9WgXcQ"});
    lib.request("vimeo.12345");
    // This id has no library entry. Declines must outlive the reload all the same, since a
    // declined video need not be in the library.
    lib.decline("gone-video1");
    // The rules are changed on a copy of the record, which is then put back and saved explicitly.
    Organization edited = lib.org();
    edited.rules = OfflineRules{
        .upNextCount = 3, .removeFinished = true, .limitGB = 7.5, .quality = DownloadQuality::best};
    lib.setOrg(edited);
    lib.saveOrganize();
    lib.follow("https://www.youtube.com/@someone", "Someone");
    lib.setFeed("https://www.youtube.com/@someone",
                {FeedVideo{.id = "abcdefghijk", .title = "New", .duration = 61}});

    // Copies are taken before reopen(), so that the comparison does not go through the store that
    // is being replaced.
    const Library::Entries entriesBefore = lib.entries();
    const Organization orgBefore = lib.org();
    Library& again = reopen();
    EXPECT_EQ(again.entries(), entriesBefore);
    EXPECT_EQ(again.org().collections, orgBefore.collections);
    EXPECT_EQ(again.org().upNext, orgBefore.upNext);
    EXPECT_EQ(again.org().rules, orgBefore.rules);
    EXPECT_EQ(again.org().requested, QStringList{"vimeo.12345"});
    EXPECT_EQ(again.org().declined, QStringList{"gone-video1"});
    EXPECT_EQ(again.org().channels, orgBefore.channels);

    // The files are compact JSON with upper-case UUIDs.
    const QByteArray collections = readFile("collections.json");
    EXPECT_FALSE(collections.contains('\n'));
    // The upper-case conversion is needed because toString() returns lower case and the search in
    // the bytes respects case.
    EXPECT_TRUE(collections.contains(trips.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_TRUE(readJson("library.json").is_array());
}

TEST_F(LibraryTest, UnreadableLibraryFileStartsEmptyAndIsKeptAside) {
    const LibraryEntry good = entryFor("dQw4w9WgXcQ");
    // A correct entry with one required key taken out. Placed next to a good entry below, it shows
    // that one bad element makes the whole file count as unreadable; the good one is not loaded on
    // its own.
    json::Value lacking = json::encode(good);
    lacking.erase("position");
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"not JSON", "{this is not json"},
        {"an object, not an array", json::serializeBytes(json::encode(good))},
        {"one element lacks a required key",
         json::serializeBytes(json::Value::array({json::encode(good), lacking}))},
        {"empty", ""},
    };
    // Each case runs on a folder made from nothing, so exactly one kept copy can be expected every
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        library.reset(); // the store of the last case quits before its folder goes
        QDir(folder()).removeRecursively();
        writeFile("library.json", c.content);
        Library& lib = open();
        EXPECT_TRUE(lib.entries().isEmpty());
        lib.waitForWrites();
        // Moved aside at once, and said where, so that the empty library is
        // not taken for lost videos; nothing else is written.
        EXPECT_FALSE(QFileInfo::exists(file("library.json")));
        const QStringList kept = badCopies(folder(), "library.json");
        // Has to stop the test on failure, because kept[0] is read next.
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(kept[0]), c.content);
        ASSERT_TRUE(lib.keptAside());
        EXPECT_EQ(*lib.keptAside(),
                  (Library::KeptAside{kept[0], QFileInfo(folder()).absoluteFilePath()}));
        EXPECT_EQ(Library::keptAsideMessage(*lib.keptAside()),
                  QStringLiteral("Your library file couldn't be read. It was kept as ") + kept[0] +
                      QStringLiteral(" in ") + QFileInfo(folder()).absoluteFilePath() +
                      QStringLiteral("."));

        lib.upsert(entryFor("vimeo.1"));
        lib.waitForWrites();
        // The first save after the failed load writes a new library.json. The unreadable one has
        // already been moved, so no second copy appears.
        EXPECT_EQ(badCopies(folder(), "library.json"), kept);
        EXPECT_EQ(reopen().entries().keys(), QStringList{"vimeo.1"});
        EXPECT_FALSE(library->keptAside()) << "a good start keeps nothing aside";
    }
}

// The application reads the library file while it starts; what a library
// then takes from that read is what it would have read itself.
TEST_F(LibraryTest, AnEarlyReadGivesWhatTheLibraryReadsItself) {
    {
        // A read creates nothing, not even for a folder that is not there.
        const auto early = Library::readEarly(folder());
    }
    EXPECT_FALSE(QFileInfo::exists(folder()));

    open().upsert(entryFor("dQw4w9WgXcQ", 300));
    library->upsert(entryFor("vimeo.1", 60));
    // The reference result: what a store reads when it loads the files itself. It is copied before
    // the fixture's store is closed.
    const Library::Entries stored = reopen().entries();
    // Closed first, so that the stores made below are the only ones working on the folder.
    library.reset();
    {
        Library early(folder(), clock, nullptr, Library::readEarly(folder()));
        EXPECT_EQ(early.entries(), stored);
        EXPECT_TRUE(early.loadedIntact());
    }
    {
        // A read of another folder is not taken for this one.
        Library elsewhere(folder(), clock, nullptr,
                          Library::readEarly(temp.path() + QStringLiteral("/Other")));
        // The early result belongs to another folder, where there is nothing. Had it been
        // accepted, the library would appear empty.
        EXPECT_EQ(elsewhere.entries(), stored);
    }
    writeFile("library.json", "{this is not json");
    {
        Library broken(folder(), clock, nullptr, Library::readEarly(folder()));
        EXPECT_TRUE(broken.entries().isEmpty());
        // A failed early read has to lead to the same handling as a failed normal one: an empty
        // library, marked as not intact, with the file moved aside unchanged.
        EXPECT_FALSE(broken.loadedIntact());
        ASSERT_TRUE(broken.keptAside());
        EXPECT_EQ(readFile(broken.keptAside()->name), "{this is not json");
    }
}

// A large library is read in pieces on several threads: it loads as a
// small one does, every entry once, the first of two with one id winning
// wherever the pieces were cut.
TEST_F(LibraryTest, ALargeLibraryLoadsEveryEntryOnce) {
    Library::Entries entries;
    for (int i = 0; i < 3000; ++i) {
        // The number is padded to ten digits, so 7 gives "v0000000007", and the ids all have the
        // same length.
        LibraryEntry entry = entryFor(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')), i);
        // Makes the file big enough: 3000 descriptions of 600 characters are 1,800,000 bytes, and
        // the other fields must add about 100 bytes per entry to pass the 2 MiB asserted below.
        entry.meta.description = QString(600, QLatin1Char('d'));
        entries.insert(entry.id, std::move(entry));
    }
    open().setEntries(entries);
    library->save();
    // Waits until the entries are in library.json itself, since the test goes on to work with that
    // file's bytes.
    library->waitForWholeFile();
    library.reset();
    QByteArray text = readFile("library.json");
    // If the entries ever become smaller, this stops the test instead of letting it pass without
    // reading in pieces.
    ASSERT_GT(text.size(), 2 * 1024 * 1024) << "large enough to be read in pieces";
    EXPECT_EQ(Library(folder(), clock, nullptr, Library::readEarly(folder())).entries(), entries);

    // The same id again at the end, in the last piece, with another title.
    const QString first = QStringLiteral("v0000000000");
    LibraryEntry again = entries.value(first);
    again.meta.title = QStringLiteral("A later copy");
    // The text ends with the closing bracket of the array, so inserting one byte before the end
    // adds an element after the last one. Wherever the original entry stands, this copy comes
    // after it.
    text.insert(text.size() - 1, "," + json::serializeBytes(json::encode(again)));
    writeFile("library.json", text);
    const Library reread(folder(), clock, nullptr, Library::readEarly(folder()));
    // The repeated id adds no entry, and the title below is still that of the earlier one.
    EXPECT_EQ(reread.entries().size(), entries.size());
    EXPECT_EQ(reread.entry(first)->meta.title, entries.value(first).meta.title);
}

TEST_F(LibraryTest, UnreadableLibraryFileLosesNoMemberships) {
    const QString a = "aaaaaaaaaaa", b = "bbbbbbbbbbb", c = "ccccccccccc";
    {
        Library& lib = open();
        seed({a, b});
        const QUuid trips = lib.createCollection("Trips");
        lib.addToCollection({a, b}, trips);
        lib.addToCollection({b}, Library::watchLaterID());
        lib.addToEnd({a, b});
        // Closes the store so that both files are complete before their bytes are kept for later.
        // The reference lib must not be used after this.
        library.reset();
    }
    const QByteArray goodEntries = readFile("library.json");
    const QByteArray goodCollections = readFile("collections.json");
    // Only one user collection exists when the files are first written, and later ones are
    // appended, so index 0 remains Trips throughout.
    const auto tripsIn = [](const Library& lib) {
        return lib.userCollections().at(0).videos;
    };

    // The entries file breaks (say, written by a newer version).
    writeFile("library.json", "[{\"id\": \"from the future\"}]");
    Library& broken = open();
    EXPECT_TRUE(broken.entries().isEmpty());
    // Normally ids without an entry are dropped from the collections when loading. With the
    // entries unreadable, that check would empty every collection, so it is skipped for this run.
    EXPECT_EQ(tripsIn(broken), (QStringList{a, b})) << "not checked against nothing";
    EXPECT_EQ(broken.watchLater().videos, QStringList{b});
    EXPECT_EQ(broken.org().upNext, (QStringList{a, b}));
    broken.waitForWrites();
    ASSERT_EQ(badCopies(folder(), "collections.json").size(), 1);
    EXPECT_EQ(readFile(badCopies(folder(), "collections.json")[0]), goodCollections)
        << "the record goes aside with the entries, unchanged";
    ASSERT_TRUE(broken.keptAside());
    EXPECT_EQ(broken.keptAside()->name, badCopies(folder(), "library.json").value(0))
        << "the entries file is the one named";

    // What the user then does: adds a video, files it, edits the collections.
    broken.add(meta(c));
    broken.addToCollection({c}, broken.userCollections().at(0).id);
    broken.createCollection("Later");
    broken.removeFromUpNext({a});
    // The new video goes in front of a and b, which are still listed although this run has no
    // entries for them.
    EXPECT_EQ(tripsIn(broken), (QStringList{c, a, b}));
    broken.waitForWrites();
    const QStringList keptEntries = badCopies(folder(), "library.json");
    const QStringList keptCollections = badCopies(folder(), "collections.json");
    ASSERT_EQ(keptEntries.size(), 1);
    ASSERT_EQ(keptCollections.size(), 1);
    // section(".bad-", 1) is the part after the marker. Equal stamps let a user find the two files
    // that belong together.
    EXPECT_EQ(keptCollections[0].section(".bad-", 1), keptEntries[0].section(".bad-", 1))
        << "one stamp for the pair";
    EXPECT_EQ(readFile(keptCollections[0]), goodCollections);

    // The next start, with nothing restored, checks against the new entries;
    // the kept record is still there.
    {
        Library& next = reopen();
        // This time the entries file is readable and holds only c, so the normal check applies
        // again and removes a and b from Trips.
        EXPECT_EQ(next.entries().keys(), QStringList{c});
        EXPECT_EQ(tripsIn(next), QStringList{c});
        // Forces a write of the reduced record, to show that it does not reach the copy that was
        // set aside.
        next.clearUpNext();
        next.waitForWrites();
        EXPECT_EQ(readFile(keptCollections[0]), goodCollections);
        library.reset();
    }

    // Good entries back (from a backup, or the version that wrote them) with
    // the kept record: every membership is back.
    writeFile("library.json", goodEntries);
    // QFile::rename() does not overwrite an existing file, so the current record has to go before
    // the kept one can take its name.
    QFile::remove(file("collections.json"));
    ASSERT_TRUE(QFile::rename(file(keptCollections[0]), file("collections.json")));
    Library& restored = reopen();
    EXPECT_EQ(tripsIn(restored), (QStringList{a, b}));
    EXPECT_EQ(restored.watchLater().videos, QStringList{b});
    EXPECT_EQ(restored.org().upNext, (QStringList{a, b}));
}

TEST_F(LibraryTest, GoodEntriesBackRightAfterABrokenRunFindTheirMemberships) {
    {
        Library& lib = open();
        seed({"aaaaaaaaaaa"});
        lib.addToCollection({"aaaaaaaaaaa"}, Library::watchLaterID());
        library.reset();
    }
    const QByteArray goodEntries = readFile("library.json");
    writeFile("library.json", "not json");
    // The memberships must survive this run's own saves as well: the record is written again
    // several times while the entries they refer to cannot be read.
    Library& broken = open();
    broken.add(meta("ccccccccccc"));
    broken.addToCollection({"ccccccccccc"}, Library::watchLaterID());
    broken.createCollection("Later");
    library.reset();

    // Only the entries file is put back: the record written meanwhile still
    // holds the old memberships, and the edits of the broken run.
    writeFile("library.json", goodEntries);
    Library& restored = reopen();
    // Before the restart the list held c and a. The restored entries know only a, so c is dropped
    // and the old membership remains.
    EXPECT_EQ(restored.watchLater().videos, QStringList{"aaaaaaaaaaa"});
    ASSERT_EQ(restored.userCollections().size(), 1u);
    EXPECT_EQ(restored.userCollections()[0].name, "Later");
}

TEST_F(LibraryTest, UnreadableCollectionsFileStartsFreshAndIsKeptAside) {
    // Well-formed JSON with a number where the queue's list belongs. The whole record is refused;
    // the valid part is not used on its own.
    const QByteArray broken = R"({"collections": [], "upNext": 5})";
    writeFile("collections.json", broken);
    Library& lib = open();
    ASSERT_EQ(lib.org().collections.size(), 1u);
    EXPECT_EQ(lib.org().collections[0].id, Library::watchLaterID());
    EXPECT_TRUE(lib.org().upNext.isEmpty());

    lib.clearUpNext();
    lib.clearUpNext(); // only the first write moves the file aside
    lib.waitForWrites();
    const QStringList kept = badCopies(folder(), "collections.json");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(kept[0]), broken);
    // The file written in its place must be readable, otherwise the next start would set it aside
    // again.
    ASSERT_TRUE(lib.roundTrip().has_value());
}

TEST_F(LibraryTest, TheFirstOfTwoEntriesWithOneIdWins) {
    LibraryEntry first = entryFor("dQw4w9WgXcQ");
    first.meta.title = "first";
    LibraryEntry second = entryFor("dQw4w9WgXcQ");
    second.meta.title = "second";
    // Written directly to the file, because the store holds its entries by id and could not itself
    // produce two with the same one.
    writeFile("library.json", json::serializeBytes(
                                  json::Value::array({json::encode(first), json::encode(second)})));
    Library& lib = open();
    ASSERT_EQ(lib.entries().size(), 1);
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().meta.title, "first");
}

// Loaded entries share the texts they have in common (a channel's name and
// link, a language, an entry's id in its metadata): a change to one entry,
// in place or by assignment, reaches only that entry.
TEST_F(LibraryTest, EntriesLoadedWithTheSameChannelChangeOnlyThemselves) {
    auto onChannel = [this](const QString& id, const QString& title) {
        LibraryEntry e = entryFor(id);
        e.meta.title = title;
        e.meta.channelURL = "https://www.youtube.com/@someone";
        e.meta.language = "ja";
        return e;
    };
    // The titles differ between the two entries while channel, link and language are the same, so
    // there is something to share and something that must stay apart.
    const LibraryEntry first = onChannel("dQw4w9WgXcQ", QStringLiteral("最初の動画のタイトル"));
    const LibraryEntry second = onChannel("9bZkp7q19f0", QStringLiteral("二番目"));
    writeFile("library.json", json::serializeBytes(
                                  json::Value::array({json::encode(first), json::encode(second)})));

    Library& lib = open();
    ASSERT_EQ(lib.entry("dQw4w9WgXcQ"), first);
    ASSERT_EQ(lib.entry("9bZkp7q19f0"), second);
    // Covers the ways a shared text can be changed: appending in place, assigning through the
    // optional, and changing the id in the metadata. A QString must take its own copy of shared
    // text before it is changed.
    lib.update("dQw4w9WgXcQ", true, [](LibraryEntry& e) {
        e.meta.channel.append(QStringLiteral(" (old)"));
        *e.meta.channelURL = "https://www.youtube.com/@renamed";
        e.meta.language->append(QStringLiteral("-JP"));
        e.meta.id.append(QStringLiteral("x"));
    });
    const LibraryEntry changed = lib.entry("dQw4w9WgXcQ").value();
    EXPECT_EQ(changed.meta.channel, "A channel (old)");
    EXPECT_EQ(changed.meta.channelURL, "https://www.youtube.com/@renamed");
    EXPECT_EQ(changed.meta.language, "ja-JP");
    EXPECT_EQ(changed.meta.id, "dQw4w9WgXcQx");
    // The entry's id and the id in its metadata start as the same text. Only the second was
    // extended, so the first must keep its length.
    EXPECT_EQ(changed.id, "dQw4w9WgXcQ");
    EXPECT_EQ(lib.entry("9bZkp7q19f0"), second);

    Library& again = reopen();
    EXPECT_EQ(again.entry("dQw4w9WgXcQ"), changed);
    EXPECT_EQ(again.entry("9bZkp7q19f0"), second);
}

// The file is written entry by entry as text and read back from a tape:
// both must agree with the records' own tree form, for every kind of field.
TEST_F(LibraryTest, TheFileHoldsEachEntryAsItsRecordWritesIt) {
    Library& lib = open();
    LibraryEntry rich = entryFor("dQw4w9WgXcQ", 5000);
    // Contains what a JSON writer can get wrong: quotes, a line break and a backslash that need
    // escaping, and an emoji that takes two UTF-16 units in a QString.
    rich.meta.title = QString::fromUtf8("Ein \"Titel\" — 日本語 😀\n\\");
    rich.meta.description = "";
    // A number without an exact binary form and a very small one, to check that both ways of
    // writing choose the same digits.
    rich.meta.heatmap = {HeatPoint{.start_time = 0, .end_time = 0.1, .value = 1e-7}};
    // Negative zero compares equal to zero, so a lost sign would pass the comparison of entries.
    // Only the comparison of the file's bytes can show it.
    rich.position = -0.0;
    rich.stream = StreamRef{
        .url = "orvane-dash://dQw4w9WgXcQ/master.m3u8",
        .expires = Date::fromReferenceSeconds(9000.5),
        .isHLS = true,
        .dash = std::vector<DASHTrack>{DASHTrack{.id = "137",
                                                 .url = "https://m.example/1?a=b&c=d",
                                                 .codecs = "avc1.640028",
                                                 .bitrate = 2500000,
                                                 .width = 1920,
                                                 .height = 1080,
                                                 .fps = 29.97,
                                                 .language = std::nullopt,
                                                 .name = std::nullopt,
                                                 .isDefault = false,
                                                 .isAudio = false,
                                                 .availableAt = Date::fromReferenceSeconds(1),
                                                 .duration = 212.5}},
        .direct = false,
        .headers = std::map<QString, QString>{{"Referer", "https://example.org/"}, {"X", ""}},
        .needsPrivateHeaders = true};
    rich.storyboard = Storyboard{.width = 160,
                                 .height = 90,
                                 .rows = 5,
                                 .columns = 5,
                                 .sheets = {"https://i.example/s0.jpg"},
                                 .secondsPerTile = 2.5};
    rich.translatable = QStringList{"de", "fr"};
    lib.upsert(rich);
    lib.upsert(entryFor("vimeo.12345"));
    const Library::Entries before = lib.entries();
    library.reset(); // folds the journal into the file

    // In the file's own order, which is not defined.
    json::Value tree = json::Value::array();
    // Only the id is taken from each element in the file. The element itself is encoded again from
    // the record in memory, so the expected text does not depend on the writer being tested.
    for (const auto& element : readJson("library.json"))
        tree.push_back(json::encode(
            before.value(QString::fromStdString(element.at("id").get<std::string>()))));
    EXPECT_EQ(tree.size(), std::size_t(before.size()));
    // Compares bytes, not parsed values, so differences in key order, number format or escaping
    // count too.
    EXPECT_EQ(readFile("library.json"), json::serializeBytes(tree));
    EXPECT_EQ(open().entries(), before);
}

// What the fast reader cannot be sure of it leaves to the tree reader: a key
// written twice counts with its last value, as it always did.
TEST_F(LibraryTest, AKeyWrittenTwiceInAnEntryCountsWithItsLastValue) {
    QByteArray text =
        json::serializeBytes(json::Value::array({json::encode(entryFor("dQw4w9WgXcQ"))}));
    // Depends on the serializer writing the position as 0.0. If that text were not found, nothing
    // would be replaced and the position would not be 25 below, so the test cannot pass by
    // accident.
    text.replace("\"position\":0.0", "\"position\":1,\"position\":25");
    writeFile("library.json", text);
    Library& lib = open();
    // A repeated key is not treated as damage: the file is accepted and stays where it is.
    EXPECT_TRUE(lib.loadedIntact());
    EXPECT_EQ(lib.entry("dQw4w9WgXcQ").value().position, 25);
}

TEST_F(LibraryTest, LoadingRepairsTheOrganisationInMemoryOnly) {
    writeFile("library.json",
              json::serializeBytes(json::Value::array(
                  {json::encode(entryFor("aaaaaaaaaaa")), json::encode(entryFor("ccccccccccc"))})));
    // This record needs several repairs: Watch Later is absent, the collection and the queue name
    // videos without an entry, and there is a key the store does not know.
    const QByteArray stored =
        R"({"collections":[{"id":"5C8E2D8A-3F6B-4C1D-9E7A-2B4F6D8C0A1E","name":"Trips",
        "videos":["ccccccccccc","missing0001","aaaaaaaaaaa"],"downloadAll":true}],
        "upNext":["missing0002","aaaaaaaaaaa","ccccccccccc"],
        "rules":{"upNextCount":2,"removeFinished":false,"limitGB":20,"quality":"compatible"},
        "requested":["missing0003"],"declined":["missing0004"],"extra":"ignored"})";
    writeFile("collections.json", stored);
    Library& lib = open();
    ASSERT_EQ(lib.org().collections.size(), 2u);
    EXPECT_EQ(lib.org().collections[0], VideoCollection::watchLater());
    EXPECT_EQ(lib.org().collections[1].name, "Trips");
    // Unknown ids disappear and the rest keep their stored order, c before a.
    EXPECT_EQ(lib.org().collections[1].videos, (QStringList{"ccccccccccc", "aaaaaaaaaaa"}));
    EXPECT_EQ(lib.org().upNext, (QStringList{"aaaaaaaaaaa", "ccccccccccc"}));
    // Requests and declines are not checked against the entries, since they may concern videos the
    // library does not hold.
    EXPECT_EQ(lib.org().requested, QStringList{"missing0003"});
    EXPECT_EQ(lib.org().declined, QStringList{"missing0004"});
    lib.waitForWrites();
    // The repairs alone must not cause a write: the file still has the exact bytes it had before
    // loading.
    EXPECT_EQ(readFile("collections.json"), stored);

    lib.saveOrganize();
    const auto written = lib.roundTrip();
    ASSERT_TRUE(written.has_value());
    EXPECT_THAT(collectionIds(*written),
                ElementsAre(watchLaterText, "5C8E2D8A-3F6B-4C1D-9E7A-2B4F6D8C0A1E"));
    // Saving writes the record as the store knows it, so the unknown key is not carried over.
    EXPECT_FALSE(readJson("collections.json").contains("extra"));
}

// The log is not tied to one store, so earlier lines may match as well. Tests that expect a number
// of new lines take a count beforehand and compare with it.
int linesContaining(const QString& text) {
    return static_cast<int>(Log::tail().filter(text).size());
}

TEST_F(LibraryTest, AFolderRemovedWhileRunningIsMadeAgainByTheNextWrite) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    // Lets the earlier writes finish first, so that the folder is not made again by one of them
    // while it is being removed.
    lib.waitForWrites();
    ASSERT_TRUE(QDir(folder()).removeRecursively());

    lib.upsert(entryFor("bbbbbbbbbbb"));
    lib.createCollection("Trips");
    lib.storeCues("bbbbbbbbbbb", "en", someCues);
    lib.waitForWrites();
    EXPECT_EQ(lib.cachedCues("bbbbbbbbbbb", "en"), someCues);
    EXPECT_TRUE(QFileInfo(file("transcripts")).isDir());
    Library& again = reopen();
    // The first entry was only in the deleted file and in memory. Finding both after the restart
    // shows that the store wrote its whole state again, not just the latest change.
    EXPECT_EQ(again.entries().size(), 2);
    EXPECT_EQ(again.userCollections().size(), 1u);
}

TEST_F(LibraryTest, AWriteThatKeepsFailingIsLoggedOnce) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    lib.waitForWrites();
    // From here on the folder's place is taken by something that is not a folder, so saves fail
    // until QFile::remove() clears it below.
    blockFolder(folder());
    const QString failure = "library: cannot save " + file("library.json");
    const QString orgFailure = "library: cannot save " + file("collections.json");
    const int before = linesContaining(failure);
    const int orgBefore = linesContaining(orgFailure);
    // Five rounds make both files fail repeatedly. Each file has its own failure line, so the two
    // counts each rise by one and not by five.
    for (int i = 0; i < 5; ++i) {
        lib.update("aaaaaaaaaaa", true, [i](LibraryEntry& e) { e.position = i; });
        lib.clearUpNext();
    }
    lib.waitForWrites();
    EXPECT_EQ(linesContaining(failure), before + 1);
    EXPECT_EQ(linesContaining(orgFailure), orgBefore + 1);
    EXPECT_TRUE(Log::lastErrorLine().value_or("").startsWith("library: cannot save "));

    // Once writing works again, a new failure is worth a new line.
    QFile::remove(folder());
    // The explicit save writes what was kept in memory during the failures. A success after a
    // failure is logged once and makes the next failure count as new.
    lib.save();
    lib.waitForWrites();
    EXPECT_EQ(linesContaining("library: saved " + file("library.json") + " again"), 1);
    // The last round set the position to 4. No change was lost although none of them could be
    // written at the time.
    EXPECT_EQ(reopen().entry("aaaaaaaaaaa").value().position, 4);
    blockFolder(folder());
    // Goes through library, because the reopen() above replaced the store that lib referred to.
    for (int i = 5; i < 7; ++i)
        library->update("aaaaaaaaaaa", true, [i](LibraryEntry& e) { e.position = i; });
    library->waitForWrites();
    // The two new failures add a single line to the one from the first series.
    EXPECT_EQ(linesContaining(failure), before + 2);
}

TEST_F(LibraryTest, ManySavesEndWithTheLastState) {
    Library& lib = open();
    lib.upsert(entryFor("dQw4w9WgXcQ"));
    for (int i = 1; i <= 200; ++i) {
        lib.update("dQw4w9WgXcQ", true, [i](LibraryEntry& e) { e.position = i; });
        lib.playNext({"dQw4w9WgXcQ"});
    }
    // The store is closed and loaded again with writes possibly still waiting. The last of the 200
    // positions must be the one on disk, so pending writes have to be finished, and in order.
    EXPECT_EQ(reopen().entry("dQw4w9WgXcQ").value().position, 200);
}

TEST_F(LibraryTest, RoundTripSeesTheChangeJustMade) {
    Library& lib = open();
    const QUuid id = lib.createCollection("Music");
    // No waitForWrites() is needed before this: roundTrip() itself has to see a change whose write
    // has only just been handed over.
    const auto read = lib.roundTrip();
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->collections.size(), 2u);
    EXPECT_EQ(read->collections[1].id, id);

    writeFile("collections.json", "garbage");
    // Unreadable text and a file that is not there both give no record, not an empty one.
    EXPECT_FALSE(lib.roundTrip().has_value());
    QFile::remove(file("collections.json"));
    EXPECT_FALSE(lib.roundTrip().has_value());
}

TEST_F(LibraryTest, FilesAreWrittenOnTheLibrarysOwnThread) {
    open();
    bool found = false;
    // On Linux this folder has one directory per thread of the process, and comm inside it holds
    // the thread's name followed by a newline, hence the trimming. The kernel keeps 15 characters
    // of a name, and "orvane.library" has 14, so it can be compared whole.
    for (QDirIterator it("/proc/self/task", QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
        QFile comm(it.next() + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "orvane.library")
            found = true;
    }
    EXPECT_TRUE(found);
}

// ---- Caption cue cache ------------------------------------------------------

TEST_F(LibraryTest, CuesAreCachedPerVideoAndTrack) {
    Library& lib = open();
    lib.storeCues("dQw4w9WgXcQ", "auto-en", someCues);
    EXPECT_TRUE(exists("captions/dQw4w9WgXcQ.auto-en.json"));
    EXPECT_EQ(lib.cachedCues("dQw4w9WgXcQ", "auto-en"), someCues);
    // The cache goes by the exact track name: cues for the automatic track do not answer a request
    // for "en".
    EXPECT_EQ(lib.cachedCues("dQw4w9WgXcQ", "en"), std::nullopt);

    // An empty list neither creates nor replaces a file.
    lib.storeCues("dQw4w9WgXcQ", "auto-en", {});
    lib.storeCues("dQw4w9WgXcQ", "de", {});
    EXPECT_EQ(lib.cachedCues("dQw4w9WgXcQ", "auto-en"), someCues);
    EXPECT_FALSE(exists("captions/dQw4w9WgXcQ.de.json"));

    // The cue lacks required keys, so the whole file gives no cues instead of a partly filled
    // list.
    writeFile("captions/vimeo.7.fr.json", R"([{"start": 1}])");
    EXPECT_EQ(lib.cachedCues("vimeo.7", "fr"), std::nullopt);
    // A track name may contain hyphens and an id may contain a dot. The result is a separate file,
    // which the unreadable one for "fr" does not affect.
    lib.storeCues("vimeo.7", "fr-from-en", someCues);
    EXPECT_EQ(lib.cachedCues("vimeo.7", "fr-from-en"), someCues);
}

TEST_F(LibraryTest, CueCacheNamesCannotLeaveTheCaptionsFolder) {
    Library& lib = open();
    // Both parts go into one file name, id.track.json, so each is checked by itself. Besides
    // slashes and "..", the table has empty parts, a prefix with nothing after its dot, and a dot
    // in the track, which would blur where the id ends. The line break at the end catches a
    // pattern whose end anchor also matches before a final newline.
    const struct {
        const char* id;
        const char* track;
    } unsafe[] = {
        {"../dQw4w9WgXcQ", "en"},
        {"dQw4w9WgXcQ", "../../en"},
        {"dQw4w9WgXcQ", "en/x"},
        {"..", "en"},
        {"dQw4w9WgXcQ", ".."},
        {"a/b", "en"},
        {"dQw4w9WgXcQ", "en.x"},
        {"dQw4w9WgXcQ", ""},
        {"", "en"},
        {"web.", "en"},
        {"dQw4w9WgXcQ", "en\n"},
    };
    for (const auto& c : unsafe) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.track);
        lib.storeCues(c.id, c.track, someCues);
        EXPECT_EQ(lib.cachedCues(c.id, c.track), std::nullopt);
    }
    QStringList files;
    // Searches from the parent of the library folder and includes hidden files, so a file that
    // ended up one level too high is found as well.
    for (QDirIterator it(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        files.append(it.next());
    EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();

    // A link planted in the folder is neither written through nor read.
    const QString outside = temp.path() + "/outside.json";
    // The path is relative to the library folder, which lies directly in the temporary one, so
    // this is the same file as outside.
    writeFile("../outside.json", json::serializeBytes(json::encode(someCues)));
    ASSERT_TRUE(QFile::link(outside, file("captions/dQw4w9WgXcQ.en.json")));
    EXPECT_EQ(lib.cachedCues("dQw4w9WgXcQ", "en"), std::nullopt);
    lib.storeCues("dQw4w9WgXcQ", "en", {{.start = 9, .end = 10, .text = "replaced"}});
    // Whether the store replaces the link or refuses to write is left open. What counts is that
    // the file it points to still holds the original cues.
    EXPECT_EQ(json::decode<std::vector<CaptionCue>>(readFile("../outside.json")), someCues);
}

} // namespace
} // namespace orvane
