// Coordinated reading and writing of record files: unchanged writes leave
// the file alone, failed writes leave the old file, listings keep to ".json"
// files in path order, a reader in another process waits for a writer, and a
// symbolic link never leads out of an area.
#include "ChildProcess.h"
#include "OrvaneSync/CoordinatedFolder.h"
#include "OrvaneSync/SyncIO.h"
#include "OrvaneSync/SyncPositions.h"
#include "SyncTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane::sync {
namespace {

using namespace std::chrono_literals;
using testing::slurp;
using testing::spit;
using testing::TempFolder;
namespace fs = std::filesystem;

// Builds a record from its arguments alone, so two calls with the same ones give equal records and
// equal bytes. positions("a", 2) holds video0 at 0.5, finished, and video1 at 1.5, not finished,
// with times 1 and 2 ms after distantPast.
SyncPositions positions(const std::string& device, int items = 1) {
    SyncPositions record{
        .device = device, .name = "Device " + device, .updated = distantPast + 1000ms, .items = {}};
    for (int i = 0; i < items; ++i)
        record.items.emplace("video" + std::to_string(i),
                             SyncPosition{.position = i + 0.5,
                                          .finished = i % 2 == 0,
                                          .at = distantPast + std::chrono::milliseconds(i + 1)});
    return record;
}

// The time of the last change with its nanoseconds, as whole seconds would hide a quick second
// write.
struct timespec modified(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_mtim;
}

// Tells a file replaced by a rename, which has a new inode, from one left alone or rewritten in
// place.
ino_t inodeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_ino;
}

// timespec is a C struct without an equality operator, so both parts are compared here.
bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Names in the folder, hidden ones included, so a leftover temporary or lock file shows up. They
// are sorted because a directory iterator gives no fixed order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SyncIOTest, WriteThenReadGivesTheRecord) {
    TempFolder dir;
    const fs::path file = dir.path() / "iphone-7.json";
    SyncIO::write(positions("iphone-7", 3), file);
    EXPECT_EQ(SyncIO::read<SyncPositions>(file), positions("iphone-7", 3));
    // The bytes on disk are exactly those of the encoder, with nothing added by the writer.
    EXPECT_EQ(slurp(file), SyncIO::encode(json::encode(positions("iphone-7", 3))));
    // Only the record is left: no temporary file, and no lock file, which
    // would be synced to every device.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"iphone-7.json"}));
}

TEST(SyncIOTest, AnUnchangedWriteLeavesTheFileAlone) {
    TempFolder dir;
    const fs::path file = dir.path() / "a.json";
    SyncIO::write(positions("a"), file);
    const struct timespec first = modified(file);
    const ino_t inode = inodeOf(file);
    // Gives the clock of the file system time to move on, so that a second write would show in the
    // modification time.
    std::this_thread::sleep_for(20ms);
    SyncIO::write(positions("a"), file);
    EXPECT_TRUE(sameTime(modified(file), first));
    EXPECT_EQ(inodeOf(file), inode);
}

// The new record has the same length as the old one, so a writer that compared sizes instead of
// contents would wrongly skip it.
TEST(SyncIOTest, OneChangedByteReplacesTheFile) {
    TempFolder dir;
    const fs::path file = dir.path() / "a.json";
    SyncPositions record = positions("a");
    SyncIO::write(record, file);
    const std::string before = slurp(file);
    const ino_t inode = inodeOf(file);
    record.name.back() = 'b'; // "Device a" becomes "Device b"
    SyncIO::write(record, file);
    const std::string after = slurp(file);
    // Has to hold before the next step, which walks the second text by the length of the first.
    ASSERT_EQ(before.size(), after.size());
    // Counts the places where the two texts differ: each pair of bytes adds 1 when unequal, and
    // the sum must be 1.
    EXPECT_EQ(std::inner_product(before.begin(), before.end(), after.begin(), 0, std::plus<>(),
                                 std::not_equal_to<>()),
              1);
    EXPECT_NE(inodeOf(file), inode) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(SyncIO::read<SyncPositions>(file), record);
}

// The writer does not make the area it writes into; that is left to SyncFolder::create().
TEST(SyncIOTest, WritingIntoAMissingFolderThrowsAndCreatesNothing) {
    TempFolder dir;
    const fs::path folder = dir.path() / "Positions";
    EXPECT_THROW(SyncIO::write(positions("a"), folder / "a.json"), std::system_error);
    EXPECT_FALSE(fs::exists(folder));
}

// Encoding comes before any work on the file, so a record that cannot be written costs nothing:
// the old bytes and time stay, and no temporary file is left.
TEST(SyncIOTest, ANonFiniteNumberThrowsBeforeTheFileIsTouched) {
    TempFolder dir;
    const fs::path file = dir.path() / "a.json";
    SyncIO::write(positions("a"), file);
    const std::string before = slurp(file);
    const struct timespec time = modified(file);
    SyncPositions bad = positions("a");
    bad.items.begin()->second.position = std::nan("");
    EXPECT_THROW(SyncIO::write(bad, file), EncodeError);
    EXPECT_EQ(slurp(file), before);
    EXPECT_TRUE(sameTime(modified(file), time));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json"}));
}

// Makes every write past a few bytes fail with EFBIG while it lives (a
// file-size limit binds root too, unlike a read-only folder).
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, because by default SIGXFSZ ends the process,
    // and a write could not then report EFBIG.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit is lowered. The hard limit stays as it was, since a process without
        // privileges could not raise it again in the destructor.
        const struct rlimit limit { bytes, previous_.rlim_max };
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undone in reverse order: the old signal handling returns only once the limit is lifted.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limit and the handler hold for the whole process, so an object of this class should live
    // only around the write under test.
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
};

TEST(SyncIOTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder dir;
    const fs::path file = dir.path() / "a.json";
    SyncIO::write(positions("a"), file);
    const std::string before = slurp(file);
    {
        // The old record would still fit, but one with 500 items goes past the limit partway. The
        // block ends the limit before the checks that follow.
        const FileSizeLimit limit(before.size() + 10);
        EXPECT_THROW(SyncIO::write(positions("a", 500), file), std::system_error);
    }
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json"}));
}

// A file that is absent, damaged or lacks a required key gives none rather than an exception, so a
// reader treats them alike. An unknown key does no harm to the read.
TEST(SyncIOTest, ReadingGivesNoneForAnythingButARecord) {
    TempFolder dir;
    spit(dir.path() / "empty.json", "");
    spit(dir.path() / "broken.json", "{\"device\": ");
    spit(dir.path() / "missing-key.json", R"({"device": "a", "name": "n", "items": {}})");
    spit(dir.path() / "bad-date.json",
         R"({"device": "a", "name": "n", "items": {}, "updated": "yesterday"})");
    spit(dir.path() / "extra-key.json",
         R"({"device": "a", "name": "n", "items": {}, "updated": "0001-01-01T00:00:00.000Z",
             "battery": 0.5})");
    for (const char* name :
         {"absent.json", "empty.json", "broken.json", "missing-key.json", "bad-date.json"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SyncIO::read<SyncPositions>(dir.path() / name).has_value());
    }
    const auto extra = SyncIO::read<SyncPositions>(dir.path() / "extra-key.json");
    ASSERT_TRUE(extra.has_value());
    // The record type has no place for the unknown key, so reading and writing back drops it.
    SyncIO::write(*extra, dir.path() / "extra-key.json");
    EXPECT_EQ(slurp(dir.path() / "extra-key.json").find("battery"), std::string::npos);
    EXPECT_FALSE(SyncIO::read<SyncPositions>(dir.path() / "gone" / "a.json").has_value());
}

// Puts files side by side that could block, never end or be too large, next to two good records,
// and expects both single reads and the area listing to get past them.
TEST(SyncIOTest, OnlyBoundedRegularFilesAreRead) {
    TempFolder dir;
    SyncIO::write(positions("a"), dir.path() / "a.json");
    // A FIFO would block an ordinary open until a writer came, for ever.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    // One byte over the bound, so the size alone must rule it out.
    spit(dir.path() / "big.json", std::string(SyncIO::maxRecordBytes + 1, ' '));
    // A valid record filled up with blanks to exactly the bound, which JSON allows after the
    // value. It must still be read, so the bound itself is included.
    const std::string atTheBound =
        SyncIO::encode(json::encode(positions("z"))) +
        std::string(SyncIO::maxRecordBytes - SyncIO::encode(json::encode(positions("z"))).size(),
                    ' ');
    spit(dir.path() / "z.json", atTheBound);
    fs::create_directory_symlink("/dev", dir.path() / "dev.json");
    ::symlink("/dev/zero", (dir.path() / "zero.json").c_str());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(SyncIO::read<SyncPositions>(dir.path() / "fifo.json"));
    EXPECT_FALSE(SyncIO::read<SyncPositions>(dir.path() / "big.json"));
    EXPECT_FALSE(SyncIO::read<SyncPositions>(dir.path() / "zero.json"));
    // Of the six entries only a.json and z.json come back as records. The FIFO and the two links
    // are left out without a word, while the file that is too large is reported by name.
    const auto area = SyncIO::readArea<SyncPositions>(dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_TRUE(area);
    ASSERT_EQ(area->records.size(), 2u);
    EXPECT_EQ(area->records[0].name, "a.json");
    EXPECT_EQ(area->records[1].name, "z.json");
    EXPECT_EQ(area->records[1].record, positions("z"));
    EXPECT_EQ(area->oversized, (std::vector<std::string>{"big.json"}));
    // A write over the FIFO replaces it without opening it.
    SyncIO::write(positions("f"), dir.path() / "fifo.json");
    EXPECT_EQ(SyncIO::read<SyncPositions>(dir.path() / "fifo.json"), positions("f"));
}

// Listing goes by name alone: the damaged e.json and the folder f.json are listed, c.JSON is not
// because case counts, and the hidden file comes first because a dot sorts before letters. Reading
// then drops the entries that are not records.
TEST(SyncIOTest, ReadAllKeepsJsonFilesInPathOrder) {
    TempFolder dir;
    SyncIO::write(positions("b"), dir.path() / "b.json");
    SyncIO::write(positions("a"), dir.path() / "a.json");
    SyncIO::write(positions("c"), dir.path() / "c.JSON");
    SyncIO::write(positions("d"), dir.path() / "d.txt");
    SyncIO::write(positions("h"), dir.path() / ".hidden.json");
    spit(dir.path() / "e.json", "{ damaged");
    fs::create_directory(dir.path() / "f.json");
    EXPECT_EQ(SyncIO::jsonFiles(dir.path()),
              (std::vector<fs::path>{dir.path() / ".hidden.json", dir.path() / "a.json",
                                     dir.path() / "b.json", dir.path() / "e.json",
                                     dir.path() / "f.json"}));
    EXPECT_EQ(SyncIO::readAll<SyncPositions>(dir.path()),
              (std::vector<SyncPositions>{positions("h"), positions("a"), positions("b")}));
    EXPECT_TRUE(SyncIO::readAll<SyncPositions>(dir.path() / "missing").empty());
}

// A second removal, or one in a missing folder, finds the wished state already there and does not
// throw.
TEST(SyncIOTest, RemoveIsSilent) {
    TempFolder dir;
    const fs::path file = dir.path() / "a.json";
    SyncIO::write(positions("a"), file);
    SyncIO::remove(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NO_THROW(SyncIO::remove(file));
    EXPECT_NO_THROW(SyncIO::remove(dir.path() / "missing" / "a.json"));
}

// With the area replaced by a link, reads find nothing, a write throws and a removal does nothing.
// The last check covers both of the latter: a.json is still outside and no b.json has joined it.
TEST(SyncIOTest, ASymlinkedAreaIsNeverUsed) {
    TempFolder dir;
    const fs::path outside = dir.path() / "outside";
    fs::create_directory(outside);
    SyncIO::write(positions("a"), outside / "a.json");
    const fs::path area = dir.path() / "Positions";
    fs::create_directory_symlink(outside, area);

    EXPECT_FALSE(SyncIO::read<SyncPositions>(area / "a.json").has_value());
    EXPECT_TRUE(SyncIO::readAll<SyncPositions>(area).empty());
    EXPECT_THROW(SyncIO::write(positions("b"), area / "b.json"), std::system_error);
    SyncIO::remove(area / "a.json");
    EXPECT_EQ(entries(outside), (std::vector<std::string>{"a.json"}));
}

// Here the area is real and one record in it is a link. Reading skips it, and writing works
// because the rename puts a new file in the place of the link.
TEST(SyncIOTest, ASymlinkedRecordIsNeitherReadNorFollowedOnWrite) {
    TempFolder dir;
    const fs::path area = dir.path() / "Positions";
    fs::create_directory(area);
    const fs::path target = dir.path() / "target.json";
    SyncIO::write(positions("t"), target);
    fs::create_symlink(target, area / "t.json");
    EXPECT_FALSE(SyncIO::read<SyncPositions>(area / "t.json").has_value());
    EXPECT_TRUE(SyncIO::readAll<SyncPositions>(area).empty());
    // A write replaces the link itself; the file it pointed at is untouched.
    const std::string before = slurp(target);
    SyncIO::write(positions("u"), area / "t.json");
    EXPECT_FALSE(fs::is_symlink(area / "t.json"));
    EXPECT_EQ(slurp(target), before);
}

// Runs the reading side in a process of its own, so that the lock is tested between processes and
// not just between objects of one.
class SyncReaderProcessTest : public ::testing::Test {
protected:
    // Returns once the child has printed "ready", so its first read comes after this call's setup
    // and not at some later time during process start. The caller reads one line for each read
    // asked for.
    std::unique_ptr<fixtures::ChildProcess> startReader(const fs::path& file, int reads) {
        auto child = std::make_unique<fixtures::ChildProcess>(
            std::vector<std::string>{SYNC_READ_PROBE, file.string(), std::to_string(reads)},
            fixtures::ChildProcessOptions{.pipeStdin = true});
        EXPECT_EQ(child->readLine(10s), "ready");
        return child;
    }
    TempFolder dir;
};

TEST_F(SyncReaderProcessTest, AReaderWaitsForAShortLockAndGivesUpOnALongOne) {
    const fs::path file = dir.path() / "a.json";
    SyncIO::write(positions("a", 2), file);
    // Kept in an optional so that the lock can be let go in the middle of the test by reset().
    std::optional<CoordinatedFolder> writer(std::in_place, dir.path(),
                                            CoordinatedFolder::Access::writing);
    // Held longer than a reader waits: the read gives up, it does not block.
    auto reader = startReader(file, 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader->readLine(10s), "bad");
    // Half the wait leaves room for the child, which starts waiting as soon as it has said "ready"
    // and so perhaps before the clock here was read.
    EXPECT_GE(std::chrono::steady_clock::now() - started, CoordinatedFolder::lockWait / 2);
    EXPECT_EQ(reader->wait(), 0);
    // Let go within the wait: the read gets the record.
    auto patient = startReader(file, 1);
    // A quarter of the wait: long enough for the reader to meet the lock, short enough that it has
    // not given up.
    std::this_thread::sleep_for(CoordinatedFolder::lockWait / 4);
    writer.reset();
    EXPECT_EQ(patient->readLine(10s), "ok 2");
    EXPECT_EQ(patient->wait(), 0);
}

// None says that the area could not be looked at, while a missing area counts as an empty one. A
// caller that mixed them up would take a busy moment for the loss of all records.
TEST(SyncIOTest, AnAreaLockedByAPeerIsNoneNotEmpty) {
    TempFolder dir;
    SyncIO::write(positions("a"), dir.path() / "a.json");
    const CoordinatedFolder writer(dir.path(), CoordinatedFolder::Access::writing);
    EXPECT_FALSE(SyncIO::readArea<SyncPositions>(dir.path()).has_value());
    EXPECT_TRUE(SyncIO::readArea<SyncPositions>(dir.path() / "missing").has_value());
    EXPECT_THROW(CoordinatedFolder(dir.path(), CoordinatedFolder::Access::reading), FolderBusy);
}

// One thread rewrites the file without pause while a child reads it 300 times. Each read must give
// one whole record, the small or the large one.
TEST_F(SyncReaderProcessTest, AReaderNeverSeesPartOfAFile) {
    const fs::path file = dir.path() / "a.json";
    // Records of very different sizes, so a torn read could not decode.
    const SyncPositions small = positions("a", 1);
    const SyncPositions large = positions("a", 3000);
    SyncIO::write(small, file);
    constexpr int reads = 300;
    auto reader = startReader(file, reads);
    std::atomic<bool> done = false;
    // Large and small take turns so that each write changes the bytes; a repeated record would
    // leave the file alone and test nothing.
    std::thread writer([&] {
        for (int i = 0; !done; ++i)
            SyncIO::write(i % 2 == 0 ? large : small, file);
    });
    int seen = 0;
    std::set<std::string> kinds;
    // Ends when no further line comes, either because the child is done or because it stalled for
    // 30 seconds. The count of lines afterwards tells the two apart.
    while (auto line = reader->readLine(30s)) {
        kinds.insert(*line);
        ++seen;
    }
    // The flag must be set before the join, or the writer's loop would never end.
    done = true;
    writer.join();
    EXPECT_EQ(seen, reads);
    EXPECT_EQ(kinds.count("bad"), 0u);
    for (const std::string& kind : kinds)
        EXPECT_TRUE(kind == "ok 1" || kind == "ok 3000") << kind;
    EXPECT_EQ(reader->wait(), 0);
}

} // namespace
} // namespace orvane::sync
