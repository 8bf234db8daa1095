#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvane::Defaults;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        Defaults store(path);
        store.set("flag", true);
        store.set("count", 3);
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
    EXPECT_EQ(store.get<int>("name", 7), 7);
    EXPECT_EQ(store.get<bool>("missing", true), true);
}

TEST(Defaults, RemoveAndChangeNotifyOnlyOnRealChanges) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    Defaults store(dir.filePath("defaults.json"));
    QSignalSpy spy(&store, &Defaults::changed);
    store.set("count", 1);
    store.set("count", 1);
    store.set("count", 2);
    store.remove("count");
    store.remove("count");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(store.contains("count"));
    EXPECT_TRUE(Defaults(dir.filePath("defaults.json")).lookup<int>("count").isAbsent());
}

TEST(Defaults, AnUnreadableFileIsKeptAsideNotLost) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    writeFile(path, "{\"count\": 3,");
    Defaults store(path);
    EXPECT_TRUE(store.lookup<int>("count").isAbsent());
    const QStringList kept = QDir(dir.path()).entryList({"defaults.json.bad-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(kept.front())), "{\"count\": 3,");
    store.set("count", 4);
    EXPECT_EQ(Defaults(path).lookup<int>("count").value, 4);
}

TEST(Defaults, StandardStoreLivesInTheConfigurationFolder) {
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Orvane/defaults.json";
    EXPECT_EQ(Defaults::standard().filePath(), expected);
}
