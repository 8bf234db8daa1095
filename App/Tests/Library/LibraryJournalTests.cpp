// The journal beside the library file: one-entry changes as short appended
// lines, replayed at loading, folded into "library.json" past a bound and
// when the store is released; bursts coalesced into one write; failed writes
// announced once and retried.
#include "Library/LibraryFiles.h"
#include "LibraryTestSupport.h"

#include <QCoreApplication>
#include <csignal>
#include <gmock/gmock.h>
#include <sys/resource.h>

namespace orvane {
namespace {

// A journal that ends in a line feed leaves an empty piece after the split, which is dropped:
// "a\nb\n" gives two lines and an empty journal none. A last piece without its line feed still
// counts.
QList<QByteArray> journalLines(const QByteArray& journal) {
    QList<QByteArray> lines = journal.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What an older reader of "library.json" alone finds there.
Library::Entries fileAlone(const QByteArray& file) {
    Library::Entries entries;
    // The file is one array of whole entries. Keying them by id gives the same type as the
    // library's own entries, so the two can be compared directly.
    for (LibraryEntry& entry : json::decode<std::vector<LibraryEntry>>(file))
        entries.insert(entry.id, entry);
    return entries;
}

TEST_F(LibraryTest, PositionSavesAreShortLinesAndTheFileStaysWhole) {
    open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    // The release folds the seeded entries into the file, so the journal starts out empty for the
    // position changes below.
    library.reset();
    const QByteArray folded = readFile("library.json");
    ASSERT_EQ(fileAlone(folded).size(), 3);
    EXPECT_FALSE(exists("library.journal")) << "folded when the store was released";

    Library& lib = open();
    for (int second = 5; second <= 50; second += 5) {
        clock.advance(std::chrono::seconds(5));
        lib.update("bbbbbbbbbbb", true, [second](LibraryEntry& e) { e.position = second; });
        // Waiting in each round keeps the changes from being merged into one write, so the seconds
        // 5 to 50 give exactly ten lines.
        lib.waitForWrites();
    }
    EXPECT_EQ(readFile("library.json"), folded) << "not rewritten for a position";
    const QList<QByteArray> lines = journalLines(readFile("library.journal"));
    ASSERT_EQ(lines.size(), 10);
    for (const QByteArray& line : lines) {
        // A patch line carries the changed fields, not the whole entry, which is what keeps a
        // position save this short.
        EXPECT_LT(line.size(), 120) << line.toStdString();
        EXPECT_TRUE(line.startsWith(R"({"patch":"bbbbbbbbbbb","set":{)")) << line.toStdString();
    }
    EXPECT_EQ(fileAlone(readFile("library.json")).value("bbbbbbbbbbb").position, 0)
        << "an older reader sees the library as of the last fold";

    // This is a copy, so it can still be compared after the library it came from is released.
    const Library::Entries now = lib.entries();
    EXPECT_EQ(reopen().entries(), now) << "replayed at loading";
    library.reset();
    EXPECT_FALSE(exists("library.journal"));
    EXPECT_EQ(fileAlone(readFile("library.json")), now);
}

TEST_F(LibraryTest, ABurstOfChangesIsOneWriteOfTheNewestState) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    lib.waitForWrites();
    // The seeded entries may still be in the journal, so the test counts the lines added after
    // this point.
    const qsizetype before = journalLines(readFile("library.journal")).size();
    for (int i = 1; i <= 1000; ++i)
        lib.update("aaaaaaaaaaa", true, [i](LibraryEntry& e) { e.position = i; });
    lib.upsert(entryFor("ccccccccccc"));
    lib.remove("bbbbbbbbbbb");
    lib.waitForWrites();
    // One line per entry changed, whatever the number of changes.
    const QList<QByteArray> lines = journalLines(readFile("library.journal"));
    // The three lines are one for the changed entry, whatever its 1000 updates, one for the added
    // entry and one for the removed entry.
    EXPECT_EQ(lines.size(), before + 3);
    const Library::Entries now = lib.entries();
    Library& again = reopen();
    EXPECT_EQ(again.entries(), now);
    EXPECT_EQ(again.entry("aaaaaaaaaaa").value().position, 1000);
    EXPECT_FALSE(again.contains("bbbbbbbbbbb"));
}

TEST_F(LibraryTest, ChangesMadeDuringAWriteGoOutTogetherOnceItEnds) {
    // QCoreApplication keeps references to these, so they are declared before it and outlive it.
    int argc = 1;
    char name[] = "LibraryTests";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    // Qt allows a single application object per process, so one that already exists is used as it
    // is.
    if (QCoreApplication::instance() == nullptr)
        app.emplace(argc, argv);
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    // The event loop hands the first change to the queue; the later ones
    // wait for that write and then go out as one.
    for (int i = 1; i <= 50; ++i) {
        lib.update("aaaaaaaaaaa", true, [i](LibraryEntry& e) { e.position = i; });
        // Only the first change gets a turn of the event loop, which starts its write. The loop
        // does not run again, so the positions 2 to 50 gather meanwhile.
        if (i == 1)
            QCoreApplication::processEvents();
    }
    lib.waitForWrites();
    // The seeded entry and position 1 make the first line, and the other 49 changes make the
    // second.
    EXPECT_EQ(journalLines(readFile("library.journal")).size(), 2);
    EXPECT_EQ(reopen().entry("aaaaaaaaaaa").value().position, 50);
    library.reset(); // while the application still exists
}

TEST_F(LibraryTest, JournalLinesThatCannotBeReadAreSkipped) {
    const LibraryEntry a = entryFor("aaaaaaaaaaa");
    // A put line holds a whole entry. The cases follow it with patch lines, which set single
    // fields, and drop lines, which take an id out.
    const QByteArray put = json::serializeBytes(json::Value{{"put", json::encode(a)}});
    // Only a line feed makes a line complete: the second case ends in valid JSON, yet its position
    // 7 must not be applied. A bad line costs only itself, so good lines after it still count.
    const struct {
        const char* what;
        QByteArray journal;
        std::optional<double> position; // of aaaaaaaaaaa afterwards; none: absent
    } cases[] = {
        {"a last line cut short", put + "\n" + R"({"patch":"aaaaaaaaaaa","set":{"posit)", 0},
        {"a last line without its line feed",
         put + "\n" + R"({"patch":"aaaaaaaaaaa","set":{"position":7}})", 0},
        {"garbage between good lines",
         put + "\nnot json at all\n" + R"({"patch":"aaaaaaaaaaa","set":{"position":7}})" + "\n",
         7},
        {"a change that leaves no valid entry",
         put + "\n" + R"({"patch":"aaaaaaaaaaa","set":{"position":"seven"}})" + "\n", 0},
        {"a change of an entry that is not there",
         R"({"patch":"zzzzzzzzzzz","set":{"position":7}})" "\n", std::nullopt},
        {"a removal", put + "\n" + R"({"drop":"aaaaaaaaaaa"})" + "\n", std::nullopt},
        {"a line of the wrong shape", put + "\n" + R"({"drop":5})" + "\n[1,2]\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The library has to go before its folder does, as a release writes to the folder and
        // could bring files back into the next case.
        library.reset();
        QDir(folder()).removeRecursively();
        // There is no library.json in these cases, so the entries have to come from the journal
        // alone.
        writeFile("library.journal", c.journal);
        Library& lib = open();
        // Skipped journal lines do not count as a damaged library, unlike an unreadable library
        // file.
        EXPECT_TRUE(lib.loadedIntact());
        EXPECT_EQ(lib.contains("aaaaaaaaaaa"), c.position.has_value());
        if (c.position) {
            EXPECT_EQ(lib.entry("aaaaaaaaaaa")->position, *c.position);
        }

        // The next line starts on a line of its own: a piece cut short is
        // cut off, not glued to it.
        lib.upsert(entryFor("bbbbbbbbbbb"));
        lib.waitForWrites();
        Library& again = reopen();
        EXPECT_TRUE(again.contains("bbbbbbbbbbb"));
        // The append and the reload must not change what the first load made of the bad line.
        EXPECT_EQ(again.contains("aaaaaaaaaaa"), c.position.has_value());
    }
}

// A fold writes the new file, then removes the journal: a crash between the
// two leaves a journal whose changes the file already holds.
TEST_F(LibraryTest, AJournalReplayedOntoItsOwnFoldGivesTheSameLibrary) {
    Library& lib = open();
    seed({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    lib.update("aaaaaaaaaaa", true, [](LibraryEntry& e) {
        e.position = 40;
        e.finished = true;
    });
    lib.update("aaaaaaaaaaa", true, [](LibraryEntry& e) {
        e.finished = false;
        // Replay must set the list of bookmarks, not add to it, or this one would be there twice.
        e.bookmarks.push_back(Bookmark::create(3, "here"));
    });
    // This entry is removed and comes back with another watch time, so a replay must end with the
    // new one in place.
    lib.remove("bbbbbbbbbbb");
    lib.upsert(entryFor("bbbbbbbbbbb", 99));
    lib.update("ccccccccccc", true, [](LibraryEntry& e) { e.finishedAt.reset(); });
    lib.waitForWrites();
    const QByteArray journal = readFile("library.journal");
    ASSERT_FALSE(journal.isEmpty());
    const Library::Entries now = lib.entries();
    // The release completes the fold. Putting the saved journal back beside the new file then
    // recreates the state between the two steps.
    library.reset();
    ASSERT_FALSE(exists("library.journal"));
    writeFile("library.journal", journal);
    EXPECT_EQ(open().entries(), now);
}

TEST_F(LibraryTest, TheJournalIsFoldedOnceItPassesItsBound) {
    Library& lib = open();
    // Entries of about 4 kB: a little over a megabyte of journal.
    for (int i = 0; i < 300; ++i) {
        // The number is padded with zeros to ten digits, so 7 gives v0000000007, an id of eleven
        // characters like the others here.
        VideoMeta m = meta(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')));
        m.description = QString(4000, QLatin1Char('d'));
        lib.add(m);
        // Each entry has to be written by itself, so that the journal grows step by step and can
        // pass its bound within the loop.
        lib.waitForWrites();
    }
    // The descriptions alone come to 300 times 4000, or 1,200,000 bytes, more than the 1,048,576
    // allowed here, so a journal below that must have been folded on the way.
    EXPECT_LT(readFile("library.journal").size(), 1024 * 1024);
    const Library::Entries inFile = fileAlone(readFile("library.json"));
    EXPECT_GT(inFile.size(), 200) << "folded into the file";
    // The last entries are still in the journal, so reopening has to join it with the file to get
    // all 300.
    const Library::Entries now = lib.entries();
    EXPECT_EQ(reopen().entries(), now);
}

TEST_F(LibraryTest, AnUnreadableLibraryFileTakesItsJournalAside) {
    // The journal line below is readable in itself, but it builds on a file that is not, so it
    // must not be replayed: the library starts empty.
    writeFile("library.json", "{this is not json");
    writeFile("library.journal",
              json::serializeBytes(json::Value{{"put", json::encode(entryFor("aaaaaaaaaaa"))}}) +
                  "\n");
    Library& lib = open();
    EXPECT_TRUE(lib.entries().isEmpty());
    EXPECT_FALSE(lib.loadedIntact());
    const QStringList keptFile =
        QDir(folder()).entryList({QStringLiteral("library.json.bad-*")}, QDir::Files);
    const QStringList keptJournal =
        QDir(folder()).entryList({QStringLiteral("library.journal.bad-*")}, QDir::Files);
    ASSERT_EQ(keptFile.size(), 1);
    ASSERT_EQ(keptJournal.size(), 1);
    // Both kept files carry the same ending after ".bad-", so it stays clear which journal belongs
    // to which file.
    EXPECT_EQ(keptFile[0].section(".bad-", 1), keptJournal[0].section(".bad-", 1));
    EXPECT_FALSE(exists("library.journal"));
    // With both files out of the way the library can be written again, and the old entry must not
    // come back with the new one.
    lib.upsert(entryFor("bbbbbbbbbbb"));
    EXPECT_EQ(reopen().entries().keys(), QStringList{"bbbbbbbbbbb"});
}

TEST_F(LibraryTest, AFailedSaveIsAnnouncedOnceAndRetriedWithTheNextChange) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    lib.waitForWrites();
    QStringList failed;
    int again = 0;
    QObject::connect(&lib, &Library::saveFailed,
                     [&failed](const QString& message) { failed.append(message); });
    QObject::connect(&lib, &Library::savedAgain, [&again] { ++again; });
    // This puts a plain file where the folder should be, so the folder cannot be created and the
    // writes fail until that file is removed.
    blockFolder(folder());
    for (int i = 1; i <= 3; ++i) {
        lib.update("aaaaaaaaaaa", true, [i](LibraryEntry& e) { e.position = i; });
        // Each round also changes the collections, so that failures of both kinds of file together
        // still give a single announcement.
        lib.createCollection(QStringLiteral("Trips %1").arg(i));
        lib.waitForWrites();
    }
    ASSERT_EQ(failed.size(), 1) << "once, not at every change";
    const QString reason = QStringLiteral("its folder %1 can't be created").arg(folder());
    // saveFailure gives the bare reason, while the signal wraps the same text in a sentence for
    // the user.
    EXPECT_EQ(lib.saveFailure(), reason);
    EXPECT_EQ(failed[0],
              QStringLiteral("Your library couldn't be saved: ") + reason +
                  QStringLiteral(". Changes are kept until it can be."));

    // Writing works again: the next change takes everything kept with it.
    ASSERT_TRUE(QFile::remove(folder()));
    // This changes entries only, yet the three collections kept from the failed rounds have to be
    // written as well.
    lib.upsert(entryFor("bbbbbbbbbbb"));
    lib.waitForWrites();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(lib.saveFailure(), std::nullopt);
    Library& reopened = reopen();
    EXPECT_EQ(reopened.entry("aaaaaaaaaaa").value().position, 3);
    EXPECT_TRUE(reopened.contains("bbbbbbbbbbb"));
    EXPECT_EQ(reopened.userCollections().size(), 3u);
}

TEST_F(LibraryTest, FailedChangesAreWrittenAtRelease) {
    Library& lib = open();
    seed({"aaaaaaaaaaa"});
    lib.waitForWrites();
    blockFolder(folder());
    lib.update("aaaaaaaaaaa", true, [](LibraryEntry& e) { e.position = 77; });
    lib.waitForWrites();
    // The failure is still standing and no further change is made, so only the retry at release
    // can save the position.
    ASSERT_TRUE(lib.saveFailure());
    ASSERT_TRUE(QFile::remove(folder()));
    library.reset(); // the quit retries
    // The release also folds, so the position must be in library.json itself and not just in the
    // journal.
    EXPECT_EQ(fileAlone(readFile("library.json")).value("aaaaaaaaaaa").position, 77);
}

// A file size limit stands in for a disk that fills during the write: the
// write fails with its reason, and the old file stays byte for byte.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an instance should live only around the write
    // under test. Just the soft limit is lowered: the hard one stays, which lets the destructor
    // raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process. Ignoring it, before the limit is lowered, makes
        // the write fail with an error instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old handler returns, so the limit and the default action
        // are never in force together.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another instance's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(LibraryTest, AWriteCutShortSaysWhyAndKeepsTheOldFile) {
    QDir().mkpath(folder());
    const QString path = file("library.json");
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(LibraryFiles::writeAtomically(path, old));
    QString why;
    {
        // The limit lies between the 3000 bytes of the old file and the 100000 of the new one, so
        // the write gets started and is cut short on the way.
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(LibraryFiles::writeAtomically(path, QByteArray(100000, 'n'), &why));
    }
    EXPECT_EQ(why, "the file is too large for the disk");
    EXPECT_EQ(readFile("library.json"), old);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"})
        << "nothing left behind";

    // Through the store: a fold at release that cannot be written leaves
    // what it held in the journal.
    QFile::remove(path);
    Library& lib = open();
    for (int i = 0; i < 20; ++i) {
        VideoMeta m = meta(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')));
        m.description = QString(400, QLatin1Char('d'));
        lib.add(m);
    }
    lib.waitForWrites();
    {
        // The fold has to write the same 20 entries the journal holds, descriptions of 400
        // characters included, so half the journal's size is too little for it.
        const FileSizeLimit limit(rlim_t(readFile("library.journal").size() / 2));
        library.reset();
    }
    EXPECT_FALSE(exists("library.json"));
    // The limit is lifted again by now. With no library.json, all 20 entries have to come from the
    // journal, which a failed fold must therefore not remove.
    const Library::Entries kept = open().entries();
    EXPECT_EQ(kept.size(), 20);
}

} // namespace
} // namespace orvane
