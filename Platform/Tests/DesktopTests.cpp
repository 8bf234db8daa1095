// The desktop services under the offscreen platform: the clipboard's text,
// and showing a file through a stand-in file manager on a private session
// bus of our own.
#include "ChildProcess.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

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

} // namespace
} // namespace orvane

#include "DesktopTests.moc"
