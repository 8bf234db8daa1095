/*
 * Puts a real sync engine on top of the browsing fixture and fills its folder from both ends.
 * Library helpers store videos and write records the way a send would; phone helpers write device
 * records or run a Python script against the same folder, and poll() then lets the engine take in
 * what was written. Records written here get their times from the virtual clock, so ages don't
 * depend on how long a test runs. The engine lives in the model, and teardown has to remove it
 * before the things it works on.
 */
#include "SyncViewFixture.h"

#include "SyncPolling.h"

#include "ChildProcess.h"
#include "FixturePaths.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Models/DownloadInfo.h"
#include "OrvaneSync/SyncIO.h"
#include "Sync/SyncTimes.h"
#include "Sync/SyncViews.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>

namespace orvane::testing {

namespace {
// One loopback server for the held thumbnails of the whole test program.
fixtures::FixtureServer& thumbnailServer() {
    // Built on the first call and kept until the program ends, so routes, faults and the list of
    // requests carry over from one test to the next.
    static fixtures::FixtureServer server;
    return server;
}
} // namespace

// The members are initialised in the order the header declares them: syncTemp, then root, then
// folder. Each one needs the one before it, so that order must stay.
SyncViewFixture::SyncViewFixture() : root(syncTemp.path().toStdString() + "/iCloud"), folder(root) {
    SyncSetup setup;
    setup.clock = &clock;
    setup.defaults = defaults.get();
    setup.engine = engine.get();
    model->adoptSync(std::make_unique<Sync>(*library, *downloads, folder, setup));
    SyncViews::install(*browseEnv, presenter);
    settle(0);
}

// This class's members, such as folder and syncTemp, are destroyed before those of the base class.
// The window and the engine are therefore taken down here by hand, or the model would still hold
// an engine whose folder is gone.
SyncViewFixture::~SyncViewFixture() {
    window.reset();
    settle(0);
    // The engine holds the download manager, which goes first.
    model->adoptSync(nullptr);
    settle(0);
}

void SyncViewFixture::makeFolder() {
    folder.create();
}

LibraryEntry SyncViewFixture::libraryVideo(const QString& id, double duration) {
    return store(id, QStringLiteral("Title ") + id, duration);
}

// The size exists only in the record: the file on disk holds just the word "video", so a test can
// claim gigabytes at no cost. A video already in the library keeps its own title there, while the
// record is always titled "Title " and the id.
sync::SyncVideo SyncViewFixture::putInFolder(const QString& id, std::int64_t bytes,
                                             const std::string& codec,
                                             std::optional<std::int64_t> height) {
    if (!library->entry(id))
        libraryVideo(id);
    // Only a wanted video stays in the folder past the next poll.
    sync().markSent({id}, QStringLiteral("Sent by hand"));
    sync::SyncVideo record;
    record.id = id.toStdString();
    record.title = "Title " + record.id;
    record.channel = "Channel";
    record.file = sync::SyncFolder::filename(record.title, record.id);
    record.bytes = bytes;
    record.codec = codec;
    record.height = height;
    record.added = SyncTimes::toSyncTime(clock.now());
    record.reason = "Sent by hand";
    folder.create();
    sync::SyncIO::write(record, folder.metaFile(record.id));
    std::filesystem::create_directories(folder.videos());
    std::ofstream(folder.video(record.file), std::ios::binary) << "video";
    return record;
}

// Needs at least the command word. For example, positions --device TABLET-1 --name "Studio iPad"
// bbbbbbbbbbb=900 is run as positions, the folder, bbbbbbbbbbb=900, and then the two options with
// their values.
void SyncViewFixture::phone(std::vector<std::string> args) {
    std::vector<std::string> argv{fixtures::pythonInterpreter().string(),
                                  (fixtures::fixturesDir() / "fake_phone.py").string(),
                                  args.front(), root.string()};
    // The phone's own parser takes the ids right after the folder.
    std::vector<std::string> options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].starts_with("--")) {
            options.push_back(args[i]);
            // "--up-next" is a bare flag. Any other option takes the next argument as its value,
            // whatever that looks like, and an option at the very end goes through without one.
            if (args[i] != "--up-next" && i + 1 < args.size())
                options.push_back(args[++i]);
        } else {
            argv.push_back(args[i]);
        }
    }
    argv.insert(argv.end(), options.begin(), options.end());
    const fixtures::CommandResult result = fixtures::runCommand(argv);
    // A failed assertion leaves only this method; the test that called it runs on with the failure
    // recorded.
    ASSERT_EQ(result.exitCode, 0);
}

// The device is PHONE-1 whatever name is given, and without a url the request is written with no
// "--url" at all. The method returns a value, so it can only use EXPECT: a failed command still
// returns whatever it printed.
QString SyncViewFixture::phoneAddRequest(const std::optional<std::string>& url,
                                         const std::string& name) {
    std::vector<std::string> argv{fixtures::pythonInterpreter().string(),
                                  (fixtures::fixturesDir() / "fake_phone.py").string(),
                                  "request",
                                  root.string(),
                                  "--kind",
                                  "add",
                                  "--device",
                                  "PHONE-1",
                                  "--name",
                                  name};
    if (url) {
        argv.push_back("--url");
        argv.push_back(*url);
    }
    const fixtures::CommandResult result = fixtures::runCommand(argv);
    EXPECT_EQ(result.exitCode, 0);
    return QString::fromStdString(result.output).trimmed().toUpper();
}

void SyncViewFixture::device(const std::string& id, const std::string& name,
                             sync::SyncDevice::Kind kind,
                             const std::vector<std::string>& downloaded, double ago) {
    sync::SyncDevice record;
    record.id = id;
    record.name = name;
    record.kind = kind;
    record.seen = SyncTimes::toSyncTime(clock.now().addingSeconds(-ago));
    record.downloaded = downloaded;
    folder.create();
    sync::SyncIO::write(record, folder.deviceFile(id));
}

void SyncViewFixture::poll() {
    pollAndWait(sync());
    settle(0);
}

// Edits a copy of all the saved state and puts the whole copy back, so marks and taken-back videos
// survive. For the same reason edit must not change the engine itself: setSaved() would overwrite
// that change.
void SyncViewFixture::setRules(const std::function<void(sync::SyncRules&)>& edit) {
    Sync::Saved saved = sync().saved();
    edit(saved.rules);
    sync().setSaved(std::move(saved));
    sync().persist();
}

void SyncViewFixture::startHeldSend(const QString& id) {
    fixtures::FixtureServer& server = thumbnailServer();
    const std::string path = "/thumbs/" + id.toStdString() + ".jpg";
    server.addRoute({.path = path, .body = std::string(2001, 'j')});
    // The answer is held for 20 seconds, which is the time a caller has for its own steps while
    // the send is still running.
    server.addFault({.path = path, .delaySeconds = 20});
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("Title ") + id;
    meta.channel = QStringLiteral("Channel");
    meta.duration = 4;
    meta.page = QStringLiteral("https://example.com/") + id;
    meta.thumbnail = QString::fromStdString(server.url(path));
    library->upsert(LibraryEntry::create(id, meta, clock.now()));
    const QString local = Downloads::folder() + QStringLiteral("/") + id + QStringLiteral(".mp4");
    QDir().mkpath(Downloads::folder());
    // QFile::copy refuses to overwrite, so a file left from an earlier call has to go first.
    QFile::remove(local);
    ASSERT_TRUE(QFile::copy(
        QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
        local));
    library->update(id, true, [&](LibraryEntry& entry) {
        entry.download = DownloadInfo{local, Downloads::Quality::compatible,
                                      QFileInfo(local).size(), clock.now()};
    });
    // The server is shared by all tests, so only a rise above this count says anything about this
    // send.
    const std::size_t before = server.requests().size();
    // The copy comes first, then the held thumbnail. Neither a request (the
    // row's own picture asks the same server) nor an idle copy (it may not
    // have started yet) means the copy ended, so its start is watched too.
    bool copyStarted = false;
    // The id seen among the active copies sets copyStarted; a later signal without it sets
    // copyEnded. A signal that comes before the copy starts changes neither. The watcher is
    // declared after both flags and so is destroyed first, which cuts the connection before the
    // flags it writes to disappear.
    bool copyEnded = false;
    QObject watcher;
    QObject::connect(downloads.get(), &Downloads::portableActiveChanged, &watcher, [&] {
        if (downloads->portableActive().contains(id))
            copyStarted = true;
        else if (copyStarted)
            copyEnded = true;
    });
    sync().markSent({id}, QStringLiteral("Sent by hand"));
    pollAndWait(sync());
    // Fails if another send is already running or another video was ahead in the queue.
    ASSERT_EQ(sync().sending(), id);
    ASSERT_TRUE(waitUntil([&] { return copyEnded && server.requests().size() > before; }, 60000));
    // Checked again because the send must outlast its copy: if it ended along with it, the
    // thumbnail was not holding it.
    ASSERT_EQ(sync().sending(), id);
    settle(0);
}

} // namespace orvane::testing
