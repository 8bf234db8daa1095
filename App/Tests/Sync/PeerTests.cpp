// A peer writing the shared folder as it likes: files that are no records,
// records far too large, texts without bound, thousands of requests, locks
// held, positions out of range. The engine stays responsive, bounded and
// inside the folder.
#include "OrvaneSync/CoordinatedFolder.h"
#include "SyncFixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace orvane {
namespace {

using State = sync::SyncStatus::State;
namespace fs = std::filesystem;

// Every test gets an engine and ready-made areas, so a peer's files, FIFOs and locks can be put in
// place before the first poll.
class SyncPeerTest : public SyncTest {
protected:
    void SetUp() override {
        make();
        folder.create();
    }

    // A request as a phone writes it, straight into Requests.
    sync::SyncRequest request(sync::SyncRequest::Kind kind, Date created) {
        // Only the fields every request shares are filled in. The id is random, so many requests
        // can be written without one replacing another, and callers add the video or URL
        // themselves.
        sync::SyncRequest record;
        record.id = *sync::Uuid::parse(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
        record.kind = kind;
        record.device = "phone-1";
        record.deviceName = "Phone";
        record.created = SyncTimes::toSyncTime(created);
        return record;
    }
    // With no name the record goes where its id says. A given name puts file name and id at odds,
    // as the expiry test needs.
    void write(const sync::SyncRequest& record, const std::string& name = {}) {
        writeFile(name.empty() ? folder.requestFile(record.id) : folder.requests() / name,
                  sync::SyncIO::encode(json::encode(record)));
    }
    // Empty when there is no status to read, which the tests take as "not answered yet".
    std::optional<sync::SyncStatus> status(const sync::Uuid& id) const {
        return sync::SyncIO::read<sync::SyncStatus>(folder.statusFile(id));
    }
    std::size_t statuses() const { return sync::SyncIO::jsonFiles(folder.status()).size(); }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int logged(const QString& text) const {
        int count = 0;
        for (const QString& line : Log::tail())
            count += line.contains(text) ? 1 : 0;
        return count;
    }
};

// Opening a FIFO for reading normally blocks until someone writes, and /dev/zero has no end. A
// poll that opened the first or read the second to its end would hang, and this test with it. The
// valid request beside them has to be answered in the same poll.
TEST_F(SyncPeerTest, FilesThatAreNoRecordsNeverStopAPoll) {
    // A FIFO named like a record in every area the poll reads.
    for (const fs::path& area :
         {folder.meta(), folder.devices(), folder.requests(), folder.status(), folder.positions()})
        ASSERT_EQ(::mkfifo((area / "fifo.json").c_str(), 0600), 0) << area;
    ::symlink("/dev/zero", (folder.requests() / "zero.json").c_str());
    video("aaaaaaaaaaa");
    const sync::SyncRequest send = [&] {
        auto record = request(sync::SyncRequest::Kind::send, clock.now());
        record.video = "aaaaaaaaaaa";
        return record;
    }();
    write(send);
    poll();
    ASSERT_TRUE(status(send.id));
    EXPECT_EQ(status(send.id)->state, State::ready);
    EXPECT_TRUE(engine->saved().manual.contains("aaaaaaaaaaa"));
}

// The URL alone is 40 million characters. Refusal has to leave no trace except one log line: no
// status and no incoming link.
TEST_F(SyncPeerTest, ARecordOverTheBoundIsRefusedAndLoggedOnce) {
    auto huge = request(sync::SyncRequest::Kind::add, clock.now());
    huge.url = "https://example.com/" + std::string(40 * 1000 * 1000, 'x');
    write(huge);
    poll();
    // The file is still there and is met again. A count of one below shows that the refusal is not
    // logged at each poll.
    poll();
    EXPECT_FALSE(status(huge.id)) << "never read, so never answered";
    EXPECT_TRUE(engine->incoming().empty());
    // The id is random, so lines that contain it can only concern this request.
    EXPECT_EQ(logged(QString::fromStdString(huge.id.text())), 1);
}

TEST_F(SyncPeerTest, PeerTextsAreCutToTheirBounds) {
    // A long link is answered with a short status; one longer than any link
    // is no link at all.
    auto longLink = request(sync::SyncRequest::Kind::add, clock.now());
    // 20 characters of address plus 9000 make 9020. The status repeats the link as its title, cut
    // to 500.
    longLink.url = "https://example.com/" + std::string(9000, 'x');
    write(longLink);
    sync::SyncDevice pad{"pad-1", std::string(1000, 'n'), sync::SyncDevice::Kind::ipad, {}, {}, {}};
    sync::SyncIO::write(pad, folder.deviceFile("pad-1"));
    poll();
    // The answer to a link may come after the poll has ended, so wait for its final state and not
    // just for any status.
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto answer = status(longLink.id);
        return answer && answer->state == State::failed;
    }));
    const auto answer = status(longLink.id);
    EXPECT_EQ(answer->message, "That isn't a link to a video.");
    EXPECT_EQ(answer->title->size(), 500u);
    // Nothing was sent to the engine: the link was turned down before any attempt to resolve it.
    EXPECT_TRUE(engineFolder.sent().empty());
    ASSERT_EQ(engine->devices().size(), 1u);
    EXPECT_EQ(engine->devices()[0].name.size(), 200u);
}

// Requests without a video are still answered, so each one served leaves a status to count. The
// second poll must reach 100: requests already answered may not use up the next fifty, or the rest
// would never get a turn.
TEST_F(SyncPeerTest, ThousandsOfRequestsAreServedFiftyAPoll) {
    std::vector<sync::Uuid> ids;
    for (int i = 0; i < 3000; ++i) {
        const auto record = request(sync::SyncRequest::Kind::send, clock.now());
        write(record);
        ids.push_back(record.id);
    }
    poll();
    EXPECT_EQ(statuses(), 50u);
    poll();
    EXPECT_EQ(statuses(), 100u);
}

TEST_F(SyncPeerTest, LinkRequestsAreResolvedFourAtATime) {
    // The delayed answer keeps the links unresolved while the counts are taken. With an instant
    // answer, places could free up and the count of four would prove nothing.
    engineFolder.answer("resolve", json::Value{{"delay", 5}, {"error", "ERROR: slow"}});
    std::vector<sync::Uuid> ids;
    for (int i = 0; i < 6; ++i) {
        auto record = request(sync::SyncRequest::Kind::add, clock.now());
        record.url = "https://www.youtube.com/watch?v=aaaaaaaaaa" + std::to_string(i);
        write(record);
        ids.push_back(record.id);
    }
    poll();
    EXPECT_EQ(engine->incoming().size(), 4u);
    // The two links still waiting have no status at all yet.
    EXPECT_EQ(statuses(), 4u);
}

// Fifteen days is past the fourteen a request may live. Deleting by a path rebuilt from the
// record's id would miss "named-otherwise.json", so the file that was actually read has to go.
TEST_F(SyncPeerTest, ExpiredRequestsGoWhateverTheirFileIsCalled) {
    const Date old = clock.now().addingSeconds(-15 * day);
    const auto elsewhere = request(sync::SyncRequest::Kind::send, old);
    write(elsewhere, "named-otherwise.json");
    const auto lower = request(sync::SyncRequest::Kind::send, old);
    QString lowerName = QString::fromStdString(lower.id.text()).toLower() + ".json";
    write(lower, lowerName.toStdString());
    poll();
    EXPECT_FALSE(exists(folder.requests() / "named-otherwise.json"));
    EXPECT_FALSE(exists(folder.requests() / lowerName.toStdString()));
    EXPECT_EQ(sync::SyncIO::jsonFiles(folder.requests()).size(), 0u);
}

TEST_F(SyncPeerTest, AMetaRecordUnderAnotherNameIsIgnored) {
    video("victim00000");
    const sync::SyncVideo victim = sent("victim00000");
    engine->markSent({"victim00000"}, "Sent by hand");
    // A record naming the victim, stored under another name, with no file.
    sync::SyncVideo impostor = victim;
    impostor.file = "missing.mp4";
    sync::SyncIO::write(impostor, folder.meta() / "impostor.json");
    // Both records carry the same id. The list must hold one video, still pointing at the victim's
    // own file and not at "missing.mp4".
    poll();
    ASSERT_EQ(engine->videos().size(), 1u);
    EXPECT_EQ(engine->videos()[0].file, victim.file);
    // With the victim taken back and forgotten, its id is no longer wanted, which is when a
    // cleanup by id would reach the impostor too.
    engine->markUnsent({"victim00000"});
    engine->forget("victim00000");
    video("other000000");
    poll();
    // Ignored, not cleaned up by the id it names.
    EXPECT_TRUE(exists(folder.meta() / "impostor.json"));
}

// The video lasts 600 seconds and the library starts at 100. Positions are held to 0 through 600,
// so -5000 becomes 0 and 99999 becomes 600. A date 240 seconds ahead is accepted as clock
// difference, one 360 ahead is refused.
TEST_F(SyncPeerTest, PositionsOutOfRangeAreHeldOrRefused) {
    struct Case {
        const char* name;
        double position;
        double aheadBy; // seconds after now
        // Where the library should end up; empty means the record is refused and 100 stays.
        std::optional<double> taken;
    };
    const Case cases[] = {
        {"before the start", -5000, 0, 0},
        {"past the end", 99999, 0, 600},
        {"dated in year 9999", -5000, 250000000000.0, std::nullopt},
        {"dated six minutes ahead", 300, 360, std::nullopt},
        {"dated four minutes ahead", 300, 240, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = "aaaaaaaaaaa";
        // A fresh entry for each case, so that a position taken in one cannot pass for the result
        // of the next.
        library->remove(id);
        video(id, 600);
        library->update(id, true, [&](LibraryEntry& entry) {
            entry.position = 100;
            // Watched an hour ago, so even a phone record dated exactly now is the newer one and
            // is refused only for its date.
            entry.lastWatched = clock.now().addingSeconds(-hour);
        });
        sync::SyncPositions phone;
        phone.device = "phone-1";
        phone.name = "Phone";
        const Date at = clock.now().addingSeconds(c.aheadBy);
        phone.items[id.toStdString()] = {c.position, false, SyncTimes::toSyncTime(at)};
        phone.updated = phone.items.begin()->second.at;
        sync::SyncIO::write(phone, folder.positionsFile("phone-1"));
        poll();
        EXPECT_EQ(library->entry(id)->position, c.taken.value_or(100));
    }
}

TEST_F(SyncPeerTest, AnAreaAPeerKeepsLockedSkipsItsStepOnly) {
    video("aaaaaaaaaaa");
    auto send = request(sync::SyncRequest::Kind::send, clock.now());
    send.video = "aaaaaaaaaaa";
    write(send);
    // Held in an optional so that the lock can be released in the middle of the test.
    std::optional<sync::CoordinatedFolder> peer(std::in_place, folder.requests(),
                                                sync::CoordinatedFolder::Access::writing);
    // The window keeps running while the folder work waits for the lock.
    QElapsedTimer waited;
    waited.start();
    // Starts the poll without waiting for it; the returned number lets polled() tell when this
    // very poll is over.
    const std::uint64_t asked = engine->tick();
    bool timerRan = false;
    qint64 timerAfter = 0;
    QTimer::singleShot(10, [&] {
        timerRan = true;
        timerAfter = waited.elapsed();
    });
    ASSERT_TRUE(testing::waitUntil([&] { return engine->polled(asked); }));
    EXPECT_TRUE(timerRan);
    // Had the window's thread waited for the lock itself, the 10 ms timer could not have fired
    // before the whole lock wait was over.
    EXPECT_LT(timerAfter, sync::CoordinatedFolder::lockWait.count());
    EXPECT_FALSE(status(send.id));
    // The other steps went on.
    EXPECT_TRUE(exists(folder.library()));
    // A busy area does not count as a missing folder.
    EXPECT_TRUE(engine->available());
    peer.reset();
    // The skipped request is still in its area, so the next poll serves it once the lock is gone.
    poll();
    EXPECT_EQ(status(send.id)->state, State::ready);
}

TEST_F(SyncPeerTest, NoLockFilesAreLeftForTheOtherDevices) {
    // Those an earlier version left go at the first poll of a run.
    for (const fs::path& area : {folder.root(), folder.videos(), folder.meta(), folder.requests()})
        writeFile(area / ".orvane-sync.lock", "");
    // A new engine starts a new run, so the planted files are there before its first poll.
    make();
    video("aaaaaaaaaaa");
    engine->markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    poll();
    // Walks the whole tree, names with a leading dot included, so a lock file left in any area is
    // found.
    for (const auto& item : fs::recursive_directory_iterator(root))
        EXPECT_NE(item.path().filename(), ".orvane-sync.lock") << item.path();
}

} // namespace
} // namespace orvane
