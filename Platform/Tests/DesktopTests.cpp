// The desktop services under the offscreen platform: the clipboard's text,
// and showing a file through a stand-in file manager on a private session
// bus of our own.
#include "ChildProcess.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {
namespace {

// Answers ShowItems as the desktop's file manager does, keeping what it was asked.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown.push_back(uris);
    }
};

// Answers for logind's session object what the test says.
class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool locked = false;
    bool lockedHint() const { return locked; }
};

class DesktopTest : public ::testing::Test {
protected:
    // A bus daemon of the test's own; its address.
    QString startBus() {
        bus = std::make_unique<fixtures::ChildProcess>(std::vector<std::string>{
            "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        const std::optional<std::string> address = bus->readLine(std::chrono::seconds(10));
        EXPECT_TRUE(address) << "the bus daemon gave no address";
        return address ? QString::fromStdString(*address) : QString();
    }

    int argc = 1;
    char name[8] = "desktop";
    char* argv[1] = {name};
    QApplication app{argc, argv};
    std::unique_ptr<fixtures::ChildProcess> bus;
};

TEST_F(DesktopTest, TheClipboardsPlainTextIsRead) {
    QGuiApplication::clipboard()->setText(QStringLiteral("https://youtu.be/wKq3Hn0Ra7E\nsecond"));
    EXPECT_EQ(Desktop::clipboardText(), QStringLiteral("https://youtu.be/wKq3Hn0Ra7E\nsecond"));
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(Desktop::clipboardText(), QString());
}

TEST_F(DesktopTest, RevealAsksTheFileManagerToShowTheFileSelected) {
    const QString address = startBus();
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection serving = QDBusConnection::connectToBus(address, QStringLiteral("serving"));
    QDBusConnection calling = QDBusConnection::connectToBus(address, QStringLiteral("calling"));
    ASSERT_TRUE(serving.isConnected() && calling.isConnected());
    StandInFileManager manager;
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString path = QStringLiteral("/tmp/some folder/Clip – Intro (0.05).mp4");
    Desktop::reveal(path, calling);
    ASSERT_TRUE(testing::waitUntil([&] { return !manager.shown.isEmpty(); }, 10000));
    EXPECT_EQ(manager.shown, QList<QStringList>{QStringList{
                                 QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}});
    // A URI: blanks and non-ASCII letters percent-encoded.
    EXPECT_EQ(manager.shown[0][0],
              QStringLiteral("file:///tmp/some%20folder/Clip%20%E2%80%93%20Intro%20(0.05).mp4"));

    QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
    QDBusConnection::disconnectFromBus(QStringLiteral("calling"));
}

TEST_F(DesktopTest, RevealWithoutABusDoesNothing) {
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                         QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    Desktop::reveal(QStringLiteral("/tmp/a.mp4"), none);
    QCoreApplication::processEvents();
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// The lock is logind's word for the caller's session, not whether a screen
// saver runs; without logind it is not locked.
TEST_F(DesktopTest, TheScreenIsLockedWhenLogindSaysSo) {
    const QString address = startBus();
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection serving = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
    QDBusConnection asking = QDBusConnection::connectToBus(address, QStringLiteral("asking"));
    ASSERT_TRUE(serving.isConnected() && asking.isConnected());
    const auto lockedNow = [&asking] {
        auto call = std::async(std::launch::async, [&asking] { return Desktop::screenLocked(asking, 5000); });
        EXPECT_TRUE(testing::waitUntil([&call] {
            return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }, 10000));
        return call.get();
    };
    EXPECT_FALSE(lockedNow()) << "no logind";

    StandInSession session;
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"),
                                       &session, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.login1")));
    EXPECT_FALSE(lockedNow());
    session.locked = true;
    EXPECT_TRUE(lockedNow());
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("asking"));
}

// The first process owns the name; a later one hands its link over (or only
// asks for the window) and gets a reply; once the first has gone, the next
// one owns the name.
TEST_F(DesktopTest, TheFirstInstanceOnTheBusTakesTheLaterOnesLinks) {
    const QString address = startBus();
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection firstBus = QDBusConnection::connectToBus(address, QStringLiteral("first"));
    QDBusConnection laterBus = QDBusConnection::connectToBus(address, QStringLiteral("later"));
    ASSERT_TRUE(firstBus.isConnected() && laterBus.isConnected());

    std::vector<std::optional<QString>> asked;
    {
        SingleInstance first(firstBus, QString());
        ASSERT_TRUE(first.isPrimary());
        QObject::connect(&first, &SingleInstance::activationRequested,
                         [&asked](const std::optional<QString>& link) { asked.push_back(link); });
        SingleInstance later(laterBus, QString());
        EXPECT_FALSE(later.isPrimary());
        EXPECT_FALSE(first.handOver(QStringLiteral("x"))) << "the owner hands over to nobody";

        // The owner answers on this thread's event loop, so the call waits
        // on another thread.
        const auto handOver = [&later](std::optional<QString> link) {
            auto call = std::async(std::launch::async, [&later, link] {
                return SingleInstance::secondLaunch(later, link);
            });
            EXPECT_TRUE(testing::waitUntil([&call] {
                return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            }, 10000));
            return call.get();
        };
        EXPECT_EQ(handOver(QStringLiteral("https://youtu.be/wKq3Hn0Ra7E")), 0);
        EXPECT_EQ(handOver(std::nullopt), 0);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], QStringLiteral("https://youtu.be/wKq3Hn0Ra7E"));
        EXPECT_EQ(asked[1], std::nullopt);
    }
    SingleInstance next(laterBus, QString());
    EXPECT_TRUE(next.isPrimary()) << "the name goes with its owner";

    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("later"));
}

// Without a session bus a lock file keeps the second process out; it has no
// way to hand a link over, and says so with its status.
TEST_F(DesktopTest, WithoutABusALockFileKeepsTheSecondOut) {
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                         QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    {
        SingleInstance first(none, runtime.path());
        EXPECT_TRUE(first.isPrimary());
        SingleInstance later(none, runtime.path());
        EXPECT_FALSE(later.isPrimary());
        EXPECT_FALSE(later.handOver(QStringLiteral("https://youtu.be/wKq3Hn0Ra7E")));
        EXPECT_EQ(SingleInstance::secondLaunch(later, std::nullopt), 0);
        EXPECT_EQ(SingleInstance::secondLaunch(later, QStringLiteral("https://youtu.be/x")), 1)
            << "a link that was not handed over is no success";
    }
    SingleInstance next(none, runtime.path());
    EXPECT_TRUE(next.isPrimary()) << "the lock goes with its owner";
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
} // namespace orvane

#include "DesktopTests.moc"
