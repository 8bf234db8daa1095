/*
 * Tests a settings store that keeps typed values in a JSON file, writes them in the background and
 * signals changes. Most tests give the store a path in a temporary folder and then open a second
 * Defaults on the same path to see what reached the disk. Before that, the first store must have
 * ended or waitForWrites() must have returned, since set() does not wait for the file. The last
 * two tests use the standard store, which the whole process shares.
 */
#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using orvane::Defaults;

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failure leaves this helper but not the test that
// called it.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(Defaults, KeepsTheTypeOfEveryValueAcrossReload) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    {
        // The block ends this store, and with that its writes, before the second one reads the
        // file.
        Defaults store(path);
        store.set("flag", true);
        store.set("count", 3);
        // A whole number on purpose: written as 2 it would come back as an integer.
        store.set("rate", 2.0);
        store.set("name", QString("two"));
        store.set("list", QStringList{"a", "b"});
    }
    Defaults store(path);
    EXPECT_EQ(store.lookup<bool>("flag").value, true);
    EXPECT_EQ(store.lookup<int>("count").value, 3);
    EXPECT_EQ(store.lookup<double>("rate").value, 2.0);
    EXPECT_EQ(store.lookup<QString>("name").value, QString("two"));
    EXPECT_EQ(store.lookup<QStringList>("list").value, QStringList({"a", "b"}));
    // The file says what the types are: 2.0 stays a floating-point number.
    const auto text = readFile(path);
    EXPECT_TRUE(text.contains("\"rate\": 2.0")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"flag\": true")) << text.toStdString();
}

TEST(Defaults, TellsAbsentWrongTypeAndValueApart) {
    QTemporaryDir dir;
    Defaults store(dir.filePath("defaults.json"));
    store.set("flag", true);
    // Text that looks like a number still counts as the wrong type for an int.
    store.set("name", QString("3"));

    struct Case {
        const char* key;
        Defaults::Status asBool;
        Defaults::Status asInt;
        Defaults::Status asString;
    };
    using S = Defaults::Status;
    for (const Case& c : {Case{"missing", S::absent, S::absent, S::absent},
                          Case{"flag", S::value, S::wrongType, S::wrongType},
                          Case{"name", S::wrongType, S::wrongType, S::value}}) {
        EXPECT_EQ(store.lookup<bool>(c.key).status, c.asBool) << c.key;
        EXPECT_EQ(store.lookup<int>(c.key).status, c.asInt) << c.key;
        EXPECT_EQ(store.lookup<QString>(c.key).status, c.asString) << c.key;
    }
    // The fallback is used for a value of the wrong type as well as for a missing one.
    EXPECT_EQ(store.get<int>("name", 7), 7);
    EXPECT_EQ(store.get<bool>("missing", true), true);
}

TEST(Defaults, RemoveAndChangeNotifyOnlyOnRealChanges) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    Defaults store(dir.filePath("defaults.json"));
    QSignalSpy spy(&store, &Defaults::changed);
    // Of the five calls, three change something: the first 1, the 2 and the first removal. Setting
    // 1 again and removing an absent key stay silent.
    store.set("count", 1);
    store.set("count", 1);
    store.set("count", 2);
    store.remove("count");
    store.remove("count");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(store.contains("count"));
    store.waitForWrites();
    EXPECT_TRUE(Defaults(dir.filePath("defaults.json")).lookup<int>("count").isAbsent());
}

TEST(Defaults, AnUnreadableFileIsKeptAsideNotLost) {
    // Not JSON, and JSON with a number that no integer or double holds.
    for (const QByteArray& text : {QByteArray("{\"count\": 3,"), QByteArray("{\"rate\": 1e400}"),
                                   "{\"views\": " + QByteArray(400, '9') + "}"}) {
        // Cut to 20 characters, as the last text holds 400 digits.
        SCOPED_TRACE(text.left(20).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        writeFile(path, text);
        Defaults store(path);
        EXPECT_TRUE(store.lookup<int>("count").isAbsent());
        const QStringList kept = QDir(dir.path()).entryList({"defaults.json.bad-*"});
        // Ends the test if nothing was kept, because front() below needs an item.
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(kept.front())), text);
        // With the bad file moved aside the store starts empty, and saving to the original path
        // works again.
        store.set("count", 4);
        store.waitForWrites();
        EXPECT_EQ(Defaults(path).lookup<int>("count").value, 4);
    }
}

namespace {

// The names of the files that appeared in folder, created or renamed into it,
// while it is watched: one event for the target per atomic save (the first
// save may link a new file in place, a later one renames over the old file).
class FolderWatch {
public:
    // Non-blocking, so that the read in appeared() fails once no events are left instead of
    // waiting for more.
    explicit FolderWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~FolderWatch() { ::close(fd_); }
    // Reading takes the events out of the queue, so each call reports what has appeared since the
    // call before.
    QStringList appeared(const QString& name) const {
        QStringList names;
        // Events are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && QString::fromLocal8Bit(event->name) == name)
                    names << name;
                // Events vary in size: a fixed header, then len bytes that hold the name and its
                // padding.
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int fd_;
};

} // namespace

TEST(Defaults, ChangesAreSavedInTheBackgroundManyInOneWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    auto writes = std::make_shared<orvane::WriteQueue>("test.writes");
    std::latch diskBusy(1);
    // Holds the write queue until count_down(), so that all the changes below pile up behind it.
    // Without this the first write might run in between and the single event expected later would
    // be down to luck.
    writes->post([&diskBusy] { diskBusy.wait(); });
    // Starts watching before the store exists, so no save can slip past.
    FolderWatch watch(dir.path());
    {
        Defaults store(path, writes);
        for (int i = 1; i <= 50; ++i)
            store.set("count", i);
        store.remove("gone");
        store.set("name", QString("last"));
        // The caller did not wait for the disk, and reads what it set.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(store.lookup<int>("count").value, 50);
        diskBusy.count_down();
        store.waitForWrites();
        EXPECT_EQ(Defaults(path).lookup<QString>("name").value, QString("last"));
        EXPECT_EQ(Defaults(path).lookup<int>("count").value, 50);
        EXPECT_EQ(watch.appeared("defaults.json"), QStringList{"defaults.json"})
            << "one write for all changes";

        // A change after the write is saved again, and the store's end waits for it.
        store.set("count", 51);
    }
    // Opened after the block has ended the first store, with no waitForWrites() for the 51: the
    // destructor alone has to have saved it.
    EXPECT_EQ(Defaults(path).lookup<int>("count").value, 51);
    // One name again, since the first save's event was already taken out by the earlier call.
    EXPECT_EQ(watch.appeared("defaults.json"), QStringList{"defaults.json"});
}

TEST(Defaults, TheStandardStoreBelongsToTheApplicationThreadWhoeverAsksFirst) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // A worker resolving a video is the first to read a setting.
    Defaults* store = nullptr;
    // Joined at once, so store is set before the main thread reads it, and the thread that first
    // asked no longer exists when the owner is checked.
    std::thread([&store] { store = &Defaults::standard(); }).join();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->thread(), app.thread());

    QStringList keys;
    QThread* deliveredOn = nullptr;
    // Connected without a context object, so the slot runs on whichever thread emits the signal;
    // that is how deliveredOn shows where it came from.
    QObject::connect(store, &Defaults::changed, [&](const QString& key) {
        keys << key;
        deliveredOn = QThread::currentThread();
    });
    std::thread([store] { store->set("fromWorker", true); }).join();
    // Runs the event loop while it waits, which a signal handed over from the worker needs in
    // order to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keys.isEmpty(); }, 5000));
    EXPECT_EQ(keys, QStringList{"fromWorker"});
    EXPECT_EQ(deliveredOn, app.thread());
    // Takes the key out of the shared store again and waits, so that the file no longer holds it
    // when the test ends.
    store->remove("fromWorker");
    store->waitForWrites();
}

TEST(Defaults, StandardStoreLivesInTheConfigurationFolder) {
    // Relies on the variable being set for the test run; unset, it would read as empty and the
    // expected path would start at "/Orvane".
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Orvane/defaults.json";
    EXPECT_EQ(Defaults::standard().filePath(), expected);
}
