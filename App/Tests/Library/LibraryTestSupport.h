// A library in a fresh folder of the test's throwaway home, on a virtual
// clock, with counters for its signals and its organise hook, and helpers
// that look at the real files it writes.
#pragma once

#include "Library/Library.h"
#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QUuid& id, std::ostream* os) {
    *os << id.toString().toStdString();
}

namespace orvane {

template <json::Record T> void PrintTo(const T& record, std::ostream* os) {
    *os << json::serialize(json::encode(record));
}

class LibraryTest : public ::testing::Test {
protected:
    QString folder() const { return temp.path() + QStringLiteral("/Orvane"); }
    QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    // A new store on the folder; the counters follow the newest one.
    Library& open() {
        library.reset();
        library = std::make_unique<Library>(folder(), clock);
        organizeCalls = entriesSignals = orgSignals = 0;
        library->setOnOrganize([this] { ++organizeCalls; });
        QObject::connect(library.get(), &Library::entriesChanged, [this] { ++entriesSignals; });
        QObject::connect(library.get(), &Library::orgChanged, [this] { ++orgSignals; });
        return *library;
    }
    // Closes the store (its writes finish) and loads the folder again.
    Library& reopen() {
        library.reset();
        return open();
    }

    void writeFile(const QString& name, const QByteArray& data) {
        QDir().mkpath(folder());
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
    }
    QByteArray readFile(const QString& name) const {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    json::Value readJson(const QString& name) const { return json::parse(readFile(name)); }
    bool exists(const QString& name) const { return QFileInfo::exists(file(name)); }

    // Whether doing op writes the named file (which is removed first).
    bool writes(const QString& name, const std::function<void()>& op) {
        library->waitForWrites();
        QFile::remove(file(name));
        op();
        library->waitForWrites();
        return exists(name);
    }
    bool writesCollections(const std::function<void()>& op) {
        return writes("collections.json", op);
    }
    // Whether doing op changes what the entries' files hold ("library.json"
    // and its journal).
    bool writesLibrary(const std::function<void()>& op) {
        library->waitForWrites();
        const QByteArray before = entryFiles();
        op();
        library->waitForWrites();
        return entryFiles() != before;
    }
    QByteArray entryFiles() const {
        return readFile("library.json") + '\0' + readFile("library.journal");
    }

    static VideoMeta meta(const QString& id, const QString& title = QStringLiteral("A video")) {
        VideoMeta m;
        m.id = id;
        m.title = title;
        m.channel = QStringLiteral("A channel");
        m.duration = 600;
        return m;
    }
    // A stored entry, as if added a while ago.
    LibraryEntry entryFor(const QString& id, double lastWatchedAt = 1000) const {
        LibraryEntry e =
            LibraryEntry::create(id, meta(id), Date::fromReferenceSeconds(lastWatchedAt));
        return e;
    }
    // Stores entries for ids without going through the counters.
    void seed(const QStringList& ids) {
        for (const QString& id : ids)
            library->upsert(entryFor(id));
        organizeCalls = entriesSignals = orgSignals = 0;
    }

    QTemporaryDir temp;
    VirtualClock clock;
    std::unique_ptr<Library> library;
    int organizeCalls = 0;
    int entriesSignals = 0;
    int orgSignals = 0;
};

// The ids of entries or videos, in their order.
template <typename Item> QStringList idsOf(const std::vector<Item>& items) {
    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id);
    return ids;
}

// Puts a plain file where the folder was, so that it cannot be made again.
inline void blockFolder(const QString& folder) {
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way");
}

} // namespace orvane
