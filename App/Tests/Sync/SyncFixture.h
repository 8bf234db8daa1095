// The sync engine over a real library in a temporary folder, a real download
// manager (its download job unused), user defaults in a file of their own, a
// virtual clock and a sync folder under the same temporary folder; helpers
// that put videos, records and files where the phone side would.
#pragma once

#include "Downloads/Downloads.h"
#include "FakeEngineFolder.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"
#include "Resolver/Engine.h"
#include "Sync/Sync.h"
#include "SyncPolling.h"
#include "Sync/SyncTimes.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace orvane {

// Gives gtest readable output for the engine's want and wish types, and sets up the world the sync
// tests run in. The PrintTo overloads must stay in this namespace, where gtest finds them by
// argument lookup. The fixture's constructor builds everything except the engine, so a test calls
// make() before poll(), sentIDs() or wishIDs(), which dereference it. Calling make() again over
// the same library, defaults and folder plays a restart of the application.
inline void PrintTo(const Sync::Want& want, std::ostream* os) {
    *os << "{" << want.id.toStdString() << ", " << want.reason.toStdString() << ", "
        << (want.manual ? "manual" : "auto");
    if (want.held)
        *os << ", " << want.held->toStdString();
    *os << "}";
}

inline void PrintTo(const Sync::Wish& wish, std::ostream* os) {
    *os << "{" << wish.id.toStdString() << ", " << wish.reason.toStdString() << ", "
        << (wish.manual ? "manual" : "auto") << "}";
}

class SyncTest : public ::testing::Test {
protected:
    static constexpr double hour = 3600;
    static constexpr double day = 86400;

    SyncTest()
        : root(temp.path().toStdString() + "/iCloud"), folder(root),
          defaults(temp.path() + "/defaults.json") {
        library = std::make_unique<Library>(temp.path() + "/Orvane", clock);
        downloads =
            std::make_unique<Downloads>(*library, clock,
                                        [](QString, Downloads::Quality, std::optional<double>,
                                           std::optional<QString>) -> QCoro::Task<QString> {
                                            // The throw always comes first, but the co_return
                                            // below it is needed: it makes the lambda a coroutine,
                                            // so the error is kept in the task and not thrown at
                                            // the caller.
                                            throw std::runtime_error("no downloads in these tests");
                                            co_return QString();
                                        });
        resolver = Engine::create(engineFolder.engineSetup(&clock, nullptr));
        // Changes one field of the current sources and sets them back, so the other sources keep
        // their values.
        Downloads::Sources sources = downloads->sources();
        sources.engine = resolver.get();
        downloads->setSources(std::move(sources));
        // The engine leaves a missing root alone instead of making it, so it has to exist before
        // the first poll.
        std::filesystem::create_directories(root);
    }
    ~SyncTest() override {
        // The engine goes first, then events still queued are handled while the clock, library and
        // downloads are alive.
        engine.reset();
        QCoreApplication::processEvents();
    }

    // One poll to its end, its folder work (and all queued before it) done.
    void poll() { testing::pollAndWait(*engine); }

    Sync& make() {
        SyncSetup setup;
        setup.clock = &clock;
        setup.defaults = &defaults;
        setup.engine = resolver.get();
        // The new engine is built before the old one is destroyed, so both exist for a moment.
        // References from an earlier make() are invalid afterwards.
        engine = std::make_unique<Sync>(*library, *downloads, folder, setup);
        return *engine;
    }

    // A library video; finished ones were finished `finishedAgo` seconds ago.
    void video(const QString& id, double duration = 600, bool finished = false,
               double finishedAgo = 0) {
        VideoMeta meta;
        meta.id = id;
        meta.title = "Title " + id;
        meta.channel = "Channel";
        meta.duration = duration;
        LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
        if (finished) {
            entry.finished = true;
            entry.finishedAt = clock.now().addingSeconds(-finishedAgo);
            // A finished video was last watched when it finished: with finishedAgo = hour, both
            // times lie 3600 s before now.
            entry.lastWatched = *entry.finishedAt;
        }
        library->upsert(entry);
    }
    void upNext(const QStringList& ids) {
        Organization org = library->org();
        org.upNext = ids;
        library->setOrg(org);
        library->saveOrganize();
    }
    QUuid collection(const QString& name, const QStringList& ids) {
        const QUuid id = library->createCollection(name);
        library->addToCollection(ids, id);
        return id;
    }

    // A copy in the folder as a send leaves it (record and file), added
    // `addedAgo` seconds ago.
    sync::SyncVideo sent(const QString& id, std::int64_t bytes = 1000, double addedAgo = 0,
                         bool placeholderOnly = false) {
        sync::SyncVideo record;
        record.id = id.toStdString();
        record.title = "Title " + record.id;
        record.channel = "Channel";
        // Named by the same function the tests use to work out the expected path, from title and
        // id together.
        record.file = sync::SyncFolder::filename(record.title, record.id);
        // Only what the record claims; the file written below holds 5 bytes whatever is passed
        // here.
        record.bytes = bytes;
        record.codec = "avc1";
        record.added = SyncTimes::toSyncTime(clock.now().addingSeconds(-addedAgo));
        record.reason = "Sent by hand";
        folder.create();
        sync::SyncIO::write(record, folder.metaFile(record.id));
        // For a file "a.mp4", the placeholder is the hidden ".a.mp4.icloud" beside where the video
        // would be, and the video itself is not written.
        writeFile(placeholderOnly ? folder.videos() / ("." + record.file + ".icloud")
                                  : folder.video(record.file),
                  "video");
        return record;
    }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are readable by
        // the next line. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readText(const std::filesystem::path& path) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::filesystem::path& path) const {
        // Looks at the path itself and does not follow links, so a link counts as existing even
        // when its target is gone.
        return std::filesystem::exists(std::filesystem::symlink_status(path));
    }
    // Keeps the engine's own order, so tests can compare sequences and not just sets.
    QStringList sentIDs() const {
        QStringList ids;
        for (const sync::SyncVideo& record : engine->videos())
            ids.append(QString::fromStdString(record.id));
        return ids;
    }
    QStringList wishIDs() const {
        QStringList ids;
        for (const Sync::Wish& wish : engine->wanted())
            ids.append(wish.id);
        return ids;
    }

    // Members are built in this order and destroyed in reverse. QCoreApplication keeps a reference
    // to argc, so argc comes before it, and the application outlives all the Qt objects below.
    int argc = 1;
    QCoreApplication app{argc, nullptr};
    // Must stay above root, folder and defaults, whose paths are made from it in the constructor.
    QTemporaryDir temp;
    VirtualClock clock;
    std::filesystem::path root;
    sync::SyncFolder folder;
    Defaults defaults;
    testing::FakeEngineFolder engineFolder;
    std::shared_ptr<Engine> resolver;
    std::unique_ptr<Library> library;
    std::unique_ptr<Downloads> downloads;
    // Declared last because it refers to the library, downloads, clock and defaults above.
    std::unique_ptr<Sync> engine;
};

} // namespace orvane
